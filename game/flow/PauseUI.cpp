/*
 * Runs the panels, time scale, sound and cursor of a driving scene. The start routine sets the HUD
 * for a race, a drift event or free driving; after that, keys and calls from outside open and
 * close panels. Each panel change moves several things together: on-screen controls, HUD, time
 * scale and cursor. Pausing takes two steps, with Pause doing the first half at once and
 * switchPause the rest a frame later. Methods that leave the scene store their choices in saved
 * data before loading the next one.
 */
#include "game/flow/PauseUI.h"

#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/events/RacingManager.h"
#include "game/flow/GlobalTimescaleManager.h"
#include "game/flow/RestoreAdHook.h"
#include "game/flow/SavedData.h"
#include "game/localization/RunTimeText.h"
#include "game/localization/Tr.h"
#include "game/missions/GuideSystem.h"
#include "game/services/AdsManager.h"
#include "game/services/AppRating.h"
#include "game/services/GameAnalytics.h"
#include "game/settings/GlobalVolumeManager.h"
#include "game/settings/SettingsManager.h"
#include "vehicle/MobileControls.h"

engine::InstanceSlot<PauseUI> PauseUI::Instance;

namespace {
// These helpers skip empty references, so a scene may leave out panels it does not use.
void show(engine::Ref<engine::UiContainer>& c) {
    if (c) c->show();
}
void hide(engine::Ref<engine::UiContainer>& c) {
    if (c) c->hide();
}
void setActive(engine::Ref<engine::GameObject>& g, bool on) {
    if (g) g->setActive(on);
}
std::string boolText(bool b) {
    return b ? "True" : "False";
}
}  // namespace

void PauseUI::awake() {
    Instance = this;
    installRestoreAdHook();
}

void PauseUI::start() {
    startRoutine(hubStart());
}

// A drift event counts as a race for the guide icons and the back button, but as free driving for
// the HUD. With isRacing and isDrift both true, the icons are hidden, the back button stays,
// inGameCont is shown and racingTexts are off.
engine::Routine PauseUI::hubStart() {
    setActive(pauseButton, true);
    showHelpText();
    setActive(backButton, true);
    updateCursor();
    GlobalTimescaleManager::SetTimeScaleToNormal();
    if (isRacing) {
        setActive(guideIcons, false);
    } else {
        setActive(guideIcons, true);
        setActive(backButton, false);
    }
    if (!isRacing || isDrift) {
        GlobalTimescaleManager::SetTimeScaleToNormal();
        show(inGameCont);
        setActive(racingTexts, false);
    } else {
        hide(inGameCont);
        setActive(racingTexts, true);
    }
    if (engine::SceneManager::activeSceneIndex() == 8) startRoutine(reviewPrompt());
    updateCursor();
    // The same value that gravityValue_ starts with, so the label and the physics begin in
    // agreement.
    engine::Physics::setGravity({0.f, -10.f, 0.f});
    // The cursor is set again a frame later, after other components starting in this frame have
    // had their turn.
    co_await engine::NextFrame{};
    updateCursor();
}

engine::Routine PauseUI::reviewPrompt() {
    // Real seconds, so the wait also ends while game time is slowed or stopped.
    co_await engine::WaitRealSeconds{1.f};
    AppRating* rating = AppRating::Instance.get();
    if (!rating) co_return;
    // Only while driving: never over the pause menu, an offer, a finish panel or an ad.
    rating->canAsk = [self = engine::Ref<PauseUI>(this)] {
        return self && !self->isOnPause && !self->isFinished && self->inGameCont &&
               self->inGameCont->isVisible() && !(AdsManager::Instance && AdsManager::Instance->isInAd);
    };
    rating->startRoutine(rating->Open());
}

// The scene index is part of the event name: scene 5 logs "FinishLevel5".
void PauseUI::reportFinish() {
    if (auto* analytics = Analytics::analytics())
        analytics->LogEvent("FinishLevel" + std::to_string(engine::SceneManager::activeSceneIndex()));
}

void PauseUI::update() {
    const bool inAd = AdsManager::Instance && AdsManager::Instance->isInAd;
    if (engine::Input::getKeyDown(engine::Key::Tab)) {
        if (inAd || isFinished) {
            engine::Log::message("IsInAd = " + boolText(inAd) + " isFinished: " + boolText(isFinished));
        } else if (RacingManager::Instance && !RacingManager::Instance->isStarted) {
            engine::Log::message("RacingManager.Instance.isStarted: " +
                                 boolText(RacingManager::Instance->isStarted));
        } else {
            // The guide is asked for before Pause, while the saved flag is still 0.
            if (saved::PauseGuide.get() == 0 && GuideSystem::Instance)
                GuideSystem::Instance->ShowPauseGuide();
            Pause();
        }
    }
    if (engine::Input::getKeyDown(engine::Key::B) && !inAd && !isFinished &&
        (!RacingManager::Instance || RacingManager::Instance->isStarted))
        SlowMo();
}

// Acts on all the controls found, whatever their earlier state. During a walk, OnFoot's update
// hides them again after a call with true.
void PauseUI::setControlCanvases(bool enabled) {
    for (auto* c : gameObject().world().findObjectsOfType<vehicle::MobileControls>(true))
        c->gameObject().setActive(enabled);
}

void PauseUI::pingAd() {
    if (AdsManager::Instance) AdsManager::Instance->PingPopAd();
}

void PauseUI::cursorMenu() {
    if (SettingsManager::Instance) SettingsManager::Instance->CursorMenu();
}

void PauseUI::updateCursor() {
    if (SettingsManager::Instance) SettingsManager::Instance->UpdateCursor();
}

// Time is slowed and not stopped: at 0.1, ten real seconds behind the offer are one second of
// play. The HUD gives way to the panel and the cursor goes to its menu state.
void PauseUI::openOffer(engine::Ref<engine::UiContainer>& panel, bool withSlowMo) {
    setControlCanvases(false);
    show(panel);
    if (withSlowMo) show(slowMoCont);
    hide(inGameCont);
    engine::Time::setTimeScale(0.1f);
    cursorMenu();
}

// `race` must match the `withSlowMo` the panel was opened with, or slowMoCont would stay on
// screen. It also picks how time resumes: a plain scale of 1 for the race offer,
// GlobalTimescaleManager for the others.
void PauseUI::closeOffer(engine::Ref<engine::UiContainer>& panel, bool race) {
    pingAd();
    setControlCanvases(true);
    show(inGameCont);
    hide(panel);
    if (race) {
        hide(slowMoCont);
        engine::Time::setTimeScale(1.f);
    } else {
        GlobalTimescaleManager::SetTimeScaleToNormal();
    }
    updateCursor();
}

void PauseUI::ShowRaceCont() {
    openOffer(raceCont, true);
}
void PauseUI::HideRaceCont() {
    closeOffer(raceCont, true);
}
void PauseUI::ShowMiniDriftCont() {
    openOffer(miniDriftCont, false);
}
void PauseUI::HideMiniDriftCont() {
    closeOffer(miniDriftCont, false);
}
void PauseUI::ShowMiniDestructiveCont() {
    openOffer(miniDestructiveCont, false);
}
void PauseUI::HideMiniDestructiveCont() {
    closeOffer(miniDestructiveCont, false);
}
void PauseUI::ShowTuningCont() {
    openOffer(tuningCont, false);
}
void PauseUI::HideTuningCont() {
    closeOffer(tuningCont, false);
}
void PauseUI::ShowShopCont() {
    openOffer(shopCont, false);
}
void PauseUI::HideShopCont() {
    closeOffer(shopCont, false);
}

void PauseUI::ShowFinishUI() {
    reportFinish();
    pingAd();
    setControlCanvases(false);
    show(finishCont);
    hide(inGameCont);
    // Blocks Tab and B in update from here on. Nothing in this class clears it, so it lasts as
    // long as this hub.
    isFinished = true;
    GlobalVolumeManager::MuteSoundPlayer();
    GlobalTimescaleManager::SetTimeScaleToZero();
    cursorMenu();
}

void PauseUI::ShowDriftFinishCont() {
    reportFinish();
    pingAd();
    setControlCanvases(false);
    show(driftCont);
    hide(inGameCont);
    isFinished = true;
    GlobalTimescaleManager::SetTimeScaleToZero();
    cursorMenu();
}

// Toggles the pause. isOnPause still holds the old state here, so the true branch is the resume.
// Controls and sound change at once, while the panels, the cursor and the flag wait for
// switchPause.
void PauseUI::Pause() {
    // Two requests before the switch lands (Escape on Resume, then Tab) would undo each other's halves.
    if (switching_) return;
    switching_ = true;
    if (isOnPause) {
        setControlCanvases(true);
        GlobalVolumeManager::UnMuteSoundPlayer();
    } else {
        setControlCanvases(false);
        GlobalVolumeManager::MuteSoundPlayer();
        // Stopping time here keeps the game from advancing in the frame before the menu shows.
        // switchPause waits for a frame, not for game time, so it still runs at scale 0.
        engine::Time::setTimeScale(0.f);
        pingAd();
    }
    startRoutine(switchPause());
    engine::Log::message("Is on pause? " + boolText(isOnPause));
}

engine::Routine PauseUI::switchPause() {
    co_await engine::NextFrame{};
    if (isOnPause) {
        hide(pauseCont);
        hide(questionCont);
        hide(settingsCont);
        show(inGameCont);
        updateCursor();
        engine::Time::setTimeScale(1.f);
    } else {
        show(pauseCont);
        hide(inGameCont);
        cursorMenu();
        engine::Time::setTimeScale(0.f);
    }
    // Flipped after the branches, which both read the old state. Clearing switching_ last lets the
    // next request in once the switch is complete.
    isOnPause = !isOnPause;
    switching_ = false;
}

void PauseUI::SlowMo() {
    // Changing the scale during a pause would set the game moving behind the menu.
    if (isOnPause) return;
    // The first press gives 0.3 and the second goes back to 1.
    engine::Time::setTimeScale(isSlowMo ? 1.f : 0.3f);
    isSlowMo = !isSlowMo;
}

// The saved number picks the scene by name: 3 loads "Drift_3". DayNight is stored first, so the
// new scene finds it already set.
void PauseUI::StartDriftScene() {
    const int n = saved::DriftScene.get();
    saved::DayNight.set(1);
    engine::SceneManager::loadScene("Drift_" + std::to_string(n));
}

void PauseUI::StartDestructiveScene() {
    const int n = saved::DestructiveScene.get();
    saved::DayNight.set(1);
    engine::SceneManager::loadScene("Destructive_" + std::to_string(n));
}

void PauseUI::OpenShopTunintScene(int scene) {
    // Reached from the pause menu too: its mute must not follow the player into the shop and back.
    GlobalVolumeManager::UnMuteSoundPlayer();
    saved::DayNight.set(0);
    pingAd();
    // Must be stored before the load, since both values of `scene` lead to the same scene name and
    // this is what carries the choice across.
    saved::ShopTuning.set(scene);
    engine::SceneManager::loadScene("___ShopTuning");
}

void PauseUI::BackToMenu() {
    GlobalVolumeManager::UnMuteSoundPlayer();
    saved::FirstCome.set(1);
    engine::SceneManager::loadScene("FreeMap");
}

void PauseUI::SetCutscene(int scene) {
    engine::SceneManager::loadScene(scene);
}

void PauseUI::ShowFade() {
    show(fadeCont);
}

// Shows exactly one of the two help texts. ShowHelp calls it on every opening, so a touch made
// after the start still changes the page.
void PauseUI::showHelpText() {
    // Keyboard players read the keys; a touch screen (or its first touch) gets the on-screen controls.
    const bool touch = engine::Input::TouchScreen;
    setActive(pcQuestionText, !touch);
    setActive(mobileQuestionText, touch);
}

void PauseUI::ShowHelp() {
    showHelpText();
    show(questionCont);
}

void PauseUI::CheckGravity() {
    const bool firstRun = engine::SceneManager::activeSceneIndex() == 1;
    const float g = firstRun ? -1.62f : -3.71f;
    engine::Physics::setGravity({0.f, g, 0.f});
    showGravity(firstRun ? "-1.62" : "-3.71");
    // Moves the handle without raising the change event. If that event leads to ChangeGravity,
    // raising it would cut the label from -3.71 to -3.
    if (slider) slider->setValueWithoutNotify(g);
}

// The physics gets the exact value, while the label drops the fraction towards zero: -9.8 reads
// "-9" and -0.5 reads "0".
void PauseUI::ChangeGravity(float gravity) {
    engine::Physics::setGravity({0.f, gravity, 0.f});
    showGravity(std::to_string(static_cast<int>(std::trunc(gravity))));
}

std::string PauseUI::gravityLabel() const {
    return TavixTranslation::leftToRight(gravityValue_);
}

void PauseUI::showGravity(std::string value) {
    // The bare number is kept, so gravityLabel can build the text anew when the language changes.
    gravityValue_ = std::move(value);
    TavixTranslation::showText(gravityText.get(), gravityLabel());
}
