/*
 * Drives the pause hub through key presses and direct calls, then checks the resulting time scale,
 * sound, gravity, stored keys and loaded scene. The base fixture builds the hub, and tests run a
 * couple of frames so that it starts before the first key. Pause, slow motion, offers, the finish
 * panel and ads share one global time scale, so many tests check who may change it and which value
 * comes back afterwards. The ad fixture creates the ads manager before the hub and lets an ad open
 * and close in real time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "engine/components/AudioSystem.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Prefs.h"
#include "engine/core/World.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/events/RacingManager.h"
#include "game/flow/GlobalTimescaleManager.h"
#include "game/flow/PauseUI.h"
#include "game/missions/GuideSystem.h"
#include "game/services/AdsManager.h"
#include "game/services/HouseAdClient.h"
#include "game/settings/GlobalVolumeManager.h"
#include "scenes/Hub.h"
#include "tests/support/Harness.h"
#include "vehicle/MobileControls.h"

using namespace engine;

namespace {

class HubTest : public ::testing::Test {
protected:
    // The empty scenes give a load by name a target that activeSceneName can report. race stays
    // null unless withRace is set, so a test that touches it must ask for it.
    void build(bool racing = false, bool withRace = false) {
        h.addScene(8, "FreeMap", [](World&) {});
        h.addScene(-1, "___ShopTuning", [](World&) {});
        h.addScene(-1, "Drift_2", [](World&) {});
        h.addScene(-1, "Destructive_0", [](World&) {});
        World::BuildScope scope(h.world());
        hub = scenes::addHub({.isRacing = racing});
        if (withRace) race = GameObject::create("Race")->addComponent<RacingManager>();
    }
    void tab() { h.tap(Key::Tab); }
    void b() { h.tap(Key::B); }
    testing_support::Harness h;
    PauseUI* hub = nullptr;
    RacingManager* race = nullptr;
};

// Offers and finish panels with an action put it left of Close, side by side.
TEST_F(HubTest, ActionAndCloseButtonsDoNotOverlap) {
    build();
    for (UiContainer* c : {hub->miniDriftCont.get(), hub->miniDestructiveCont.get(), hub->tuningCont.get(),
                           hub->shopCont.get(), hub->finishCont.get(), hub->driftCont.get()}) {
        const Transform* action = c->transform().find("Action");
        const Transform* close = c->transform().find("Close");
        ASSERT_TRUE(action && close) << c->gameObject().name();
        const auto* a = action->gameObject().getComponent<UiRect>();
        const auto* b = close->gameObject().getComponent<UiRect>();
        EXPECT_LE(a->offsetMax.x, b->offsetMin.x) << c->gameObject().name();
    }
}

TEST_F(HubTest, StartShowsTheControlsAtNormalTimeAndSetsGravity) {
    build();
    h.frames(2);
    EXPECT_EQ(Time::timeScale(), 1.f);
    EXPECT_TRUE(hub->inGameCont->gameObject().activeSelf());
    EXPECT_FALSE(hub->pauseCont->gameObject().activeSelf());
    EXPECT_EQ(Physics::gravity(), Vec3(0, -10, 0));
}

TEST_F(HubTest, TabPausesAndResumesThroughTheSwitchingFrame) {
    build();
    h.frames(2);
    h->prefs().setInt("PauseGuide", 1);
    tab();
    EXPECT_EQ(Time::timeScale(), 0.f);
    EXPECT_TRUE(hub->isOnPause);
    EXPECT_TRUE(hub->pauseCont->gameObject().activeSelf());
    EXPECT_EQ(AudioListener::volume(), 0.f) << "the player's mute silences the game";
    // The line logs the state before the toggle, hence False on the press that pauses.
    EXPECT_TRUE(h.logged("Is on pause? False"));
    tab();
    // Resuming is not taken as finished within the press: isOnPause and the time scale are checked
    // one frame later.
    h.frames(1);
    EXPECT_FALSE(hub->isOnPause);
    EXPECT_EQ(Time::timeScale(), 1.f);
    EXPECT_GT(AudioListener::volume(), 0.f);
}

// The pause menu takes the on-screen pedals away and gives them back on resume, but "giving back" on a
// desktop must not put them on screen; the first finger on the window shows them from then on.
TEST_F(HubTest, PauseRoundTripShowsTheDrivingButtonsOnlyOnATouchScreen) {
    for (const bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch" : "desktop");
        h.restart();
        Input::TouchScreen = touch;
        build();
        vehicle::MobileControls* controls = nullptr;
        {
            World::BuildScope scope(h.world());
            controls = vehicle::MobileControls::create()->getComponent<vehicle::MobileControls>();
        }
        h.frames(2);
        h->prefs().setInt("PauseGuide", 1);
        EXPECT_EQ(controls->buttonsShown(), touch) << "driving";
        tab();
        ASSERT_TRUE(hub->isOnPause);
        EXPECT_FALSE(controls->buttonsShown()) << "paused";
        tab();
        h.frames(1);
        ASSERT_FALSE(hub->isOnPause);
        EXPECT_TRUE(controls->gameObject().activeSelf()) << "the canvas is back";
        EXPECT_EQ(controls->buttonsShown(), touch) << "resumed";
        Input::TouchScreen = true;  // a finger lands on a desktop window too
        h.frames(1);
        EXPECT_TRUE(controls->buttonsShown()) << "after a touch";
    }
}

TEST_F(HubTest, SlowMotionTogglesAndIsBlockedWhilePaused) {
    build();
    h.frames(2);
    h->prefs().setInt("PauseGuide", 1);
    b();
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
    b();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    tab();
    b();
    EXPECT_EQ(Time::timeScale(), 0.f) << "B while paused does nothing";
    tab();
    h.frames(1);
    // The B pressed during the pause must not have flipped the toggle, or this one would go back
    // to 1 instead of 0.3.
    b();
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f) << "B after resuming toggles again";
}

TEST_F(HubTest, TabAndBDuringTheCountdownAndAfterTheFinishDoNothing) {
    build(true, true);
    h.frames(2);
    // The race exists but isStarted is still false, which is what holds both keys back here.
    tab();
    b();
    EXPECT_FALSE(hub->isOnPause);
    EXPECT_EQ(Time::timeScale(), 1.f);
    EXPECT_TRUE(h.logged("RacingManager.Instance.isStarted: False"));
    // With the race started, the blocked keys below rest on the finish alone. The time scale of 0
    // comes from the finish panel, so isOnPause stays false.
    race->isStarted = true;
    hub->ShowFinishUI();
    EXPECT_EQ(Time::timeScale(), 0.f);
    tab();
    b();
    EXPECT_FALSE(hub->isOnPause);
    EXPECT_EQ(Time::timeScale(), 0.f);
    EXPECT_TRUE(h.logged("isFinished: True"));
}

TEST_F(HubTest, OffersSlowTheWorldAndClosingReturnsToNormal) {
    build();
    h.frames(2);
    b();  // slow motion on
    hub->ShowShopCont();
    // The offer's 0.1 replaces the 0.3 of slow motion, and closing goes to 1 instead of back to
    // 0.3.
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.1f);
    EXPECT_TRUE(hub->shopCont->gameObject().activeSelf());
    EXPECT_FALSE(hub->inGameCont->isVisible());
    hub->HideShopCont();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    b();  // isSlowMo was still set: back to 1
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    hub->ShowRaceCont();
    EXPECT_TRUE(hub->slowMoCont->gameObject().activeSelf());
    hub->HideRaceCont();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
}

// No PauseGuide key is written here, unlike in the tests that set it to 1 to keep the hint away.
TEST_F(HubTest, FirstTabWithPauseGuideZeroShowsTheHintAndPausesInTheSamePress) {
    build();
    GameObject* hint;
    {
        World::BuildScope scope(h.world());
        auto* guide = GameObject::create("Guide")->addComponent<GuideSystem>();
        hint = GameObject::create("PauseHint");
        auto* c = hint->addComponent<UiContainer>();
        c->startVisible = false;
        guide->pauseCont = c;
    }
    h.frames(2);
    EXPECT_FALSE(hint->activeSelf());
    tab();
    EXPECT_TRUE(hint->activeSelf());
    EXPECT_TRUE(hub->isOnPause);
    EXPECT_EQ(Time::timeScale(), 0.f);
    // Once closed it stays away.
    GuideSystem::Instance->HidePauseGuide();
    EXPECT_EQ(h->prefs().getInt("PauseGuide"), 1);
    tab();
    h.frames(1);
    tab();
    EXPECT_FALSE(hint->getComponent<UiContainer>()->isVisible()) << "the hint is not shown again";
}

TEST_F(HubTest, SceneStartsStoreTheirKeys) {
    build();
    h.frames(2);
    // The scene name is "Drift_" followed by the stored number, so 2 loads Drift_2, which build()
    // registered.
    h->prefs().setInt("DriftScene", 2);
    hub->StartDriftScene();
    h.frames(1);
    EXPECT_EQ(h->activeSceneName(), "Drift_2");
    EXPECT_EQ(h->prefs().getInt("DayNight"), 1);
}

TEST_F(HubTest, ShopTuningAndBackToTheCity) {
    build();
    h.frames(2);
    // The argument becomes the ShopTuning key. Both keys are in place as soon as the call returns,
    // while the new scene is checked a frame later.
    hub->OpenShopTunintScene(1);
    EXPECT_EQ(h->prefs().getInt("ShopTuning"), 1);
    EXPECT_EQ(h->prefs().getInt("DayNight"), 0);
    h.frames(1);
    EXPECT_EQ(h->activeSceneName(), "___ShopTuning");
}

TEST_F(HubTest, GravityPresetAndSlider) {
    build();
    h.frames(2);
    hub->CheckGravity();
    EXPECT_EQ(Physics::gravity(), Vec3(0, -3.71f, 0));
    EXPECT_EQ(hub->gravityText->text, "-3.71");
    EXPECT_FLOAT_EQ(hub->slider->value(), -3.71f);
    hub->slider->setValue(-7.9f);
    EXPECT_EQ(Physics::gravity(), Vec3(0, -7.9f, 0));
    // The slider's text drops the fraction toward zero, so -7.9 reads -7 and not -8, while the
    // preset above shows its decimals.
    EXPECT_EQ(hub->gravityText->text, "-7");
}

// Gravity is one of the pause menu's choices, not a control on the driving screen.
TEST_F(HubTest, GravityLivesInThePauseMenu) {
    build();
    h.frames(2);
    const Transform* slider = &hub->slider->transform();
    EXPECT_TRUE(slider->isChildOf(&hub->pauseCont->transform()));
    EXPECT_FALSE(slider->isChildOf(&hub->inGameCont->transform()));
    EXPECT_TRUE(hub->pauseCont->transform().find("Gravity/Moon"));
}

// The help page tells a keyboard player the keys, and a touch-screen player the on-screen controls.
TEST_F(HubTest, HelpPageShowsTheTextForTheInput) {
    build();
    h.frames(2);
    // Going back to keyboard at the end shows that ShowHelp reads the input anew and hides the
    // touch text again.
    for (const bool touch : {false, true, false}) {
        SCOPED_TRACE(touch ? "touch" : "keyboard");
        Input::TouchScreen = touch;
        hub->ShowHelp();
        h.frames(1);
        EXPECT_TRUE(hub->questionCont->gameObject().activeSelf());
        EXPECT_EQ(hub->pcQuestionText->activeSelf(), !touch);
        EXPECT_EQ(hub->mobileQuestionText->activeSelf(), touch);
    }
}

// Presses a button inside a frame, as the UI does, rather than between frames.
struct PressDuringUpdate : Component {
    std::function<void()> press;
    void update() override {
        // exchange empties the member before the call, so the press runs once even if it leads to
        // another update. The function being run is a temporary, which outlives this component
        // should a scene change destroy it.
        if (press) std::exchange(press, nullptr)();
    }
};

// The hub with the run-long ads manager and its house ad past the start-up pacing: every ping opens a
// full-screen ad on the next frame, which closes by itself in real time.
class HubAdTest : public HubTest {
protected:
    // Runs before the test body, so the ads manager is there before the hub is built. Without the
    // wait past minSecondsBetween, the first ping could come too early to open an ad.
    void SetUp() override {
        GameObject::create("Ads")->addComponent<AdsManager>();
        house = AdsManager::Instance->getComponent<HouseAdClient>();
        house->closeAfterSeconds = 1.f;
        h.seconds(house->minSecondsBetween + 0.1);
    }
    // Call right after something that pings an ad. The ad holds the time scale at 0, so the wait
    // counts real seconds, here 1 + 0.1. A failed ASSERT leaves this helper but not the test.
    void sitOutTheAd() {
        h.frames(1);
        ASSERT_TRUE(house->isShowing());
        EXPECT_EQ(Time::timeScale(), 0.f);
        h.seconds(house->closeAfterSeconds + 0.1);
        ASSERT_FALSE(house->isShowing());
    }
    HouseAdClient* house = nullptr;
};

// The scale goes to 0.1 for the offer, 1 on closing, 0 for the ad and then 1 again, so the ad has
// to give back the value set by the closing.
TEST_F(HubAdTest, ClosingAnOfferReturnsToNormalTimeAfterItsAd) {
    build();
    h.frames(2);
    hub->ShowShopCont();
    hub->HideShopCont();
    sitOutTheAd();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f) << "not the offer's 0.1 from before the ad";
    EXPECT_FALSE(hub->shopCont->isVisible());
}

// The scale is already 0 when the ad comes, so closing the ad must not reset it to 1.
TEST_F(HubAdTest, TheFinishPanelStaysFrozenAfterItsAd) {
    build();
    h.frames(2);
    hub->ShowFinishUI();
    sitOutTheAd();
    EXPECT_EQ(Time::timeScale(), 0.f) << "the game must not run behind the finish panel";
}

TEST_F(HubAdTest, ShopFromThePauseMenuRunsAndIsHeardAndSoIsTheCityAfterIt) {
    h.addScene(-1, "___ShopTuning", [](World&) { scenes::addHub({}); });
    build();
    h.frames(2);
    h->prefs().setInt("PauseGuide", 1);
    tab();
    ASSERT_TRUE(hub->isOnPause);
    sitOutTheAd();  // pausing pings one too
    EXPECT_EQ(Time::timeScale(), 0.f) << "the pause outlasts its ad";
    // Proves the mute is really on before the scene change; otherwise the later unmuted checks
    // would pass without testing anything.
    ASSERT_TRUE(GlobalVolumeManager::IsMutedAnyType());
    // The pause has just used up an ad, so the pacing interval must pass again before the shop's
    // ping can open one.
    h.seconds(house->minSecondsBetween);
    auto* presser = GameObject::create("Presser")->addComponent<PressDuringUpdate>();
    // The hub is still paused and muted at this call, so both states have to be undone on the way
    // out.
    presser->press = [this] { hub->OpenShopTunintScene(0); };
    h.frames(1);
    ASSERT_EQ(h->activeSceneName(), "___ShopTuning");
    sitOutTheAd();
    h.frames(2);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f) << "the shop must not start frozen";
    EXPECT_FALSE(GlobalVolumeManager::IsMutedAnyType()) << "the pause mute stayed behind";
    EXPECT_GT(AudioListener::volume(), 0.f);
    // hub was set for the first scene, so the way back goes through PauseUI::Instance.
    PauseUI::Instance->BackToMenu();
    h.frames(3);
    EXPECT_EQ(h->activeSceneName(), "FreeMap");
    EXPECT_FALSE(GlobalVolumeManager::IsMutedAnyType());
}

}  // namespace
