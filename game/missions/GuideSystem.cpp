/*
 * Decides whether a tutorial window may open, freezes time while it is up and records it as seen.
 * Requests from start, the timer and ShowGuideWindow all pass through showWindow, which compares
 * the index with the saved one. HideGuide undoes the freeze, unless the pause menu is open.
 */
#include "game/missions/GuideSystem.h"

#include <string>

#include "engine/base/Log.h"
#include "game/flow/GlobalTimescaleManager.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/settings/SettingsManager.h"

engine::InstanceSlot<GuideSystem> GuideSystem::Instance;

void GuideSystem::awake() {
    Instance = this;
}

void GuideSystem::start() {
    maxGuide = saved::Guide.get();
    // Pause only when a window is really on screen: a refused window would freeze the game behind nothing.
    if (showOnStart && showWindow(guideId)) {
        GlobalTimescaleManager::SetTimeScaleToZero();
        menuCursor();
    }
    if (timer > 0) startRoutine(WaitForTimer());
}

void GuideSystem::ShowGuideWindow(int id) {
    showWindow(id);
}

bool GuideSystem::showWindow(int id) {
    maxGuide = saved::Guide.get();
    if (finishGuide) saved::FirstCome.set(1);
    engine::Log::message(std::to_string(maxGuide) + " " + std::to_string(id));
    // With 2 saved, requests for 1 and 2 are refused and 3 opens; with 0 saved nothing is refused
    // here, so window 0 can come again.
    if (maxGuide != 0 && maxGuide >= id) return false;
    // Looked up before the game is frozen or progress saved, so a missing window does neither.
    engine::UiContainer* w = window(id);
    if (!w) {
        engine::Log::error("Guide window " + std::to_string(id) + " does not exist (" +
                           std::to_string(guideCont.size()) + " windows)");
        return false;
    }
    isShown = true;
    engine::Log::message("ShowGuide");
    GlobalTimescaleManager::SetTimeScaleToZero();
    menuCursor();
    if (background) background->show();
    w->show();
    saved::Guide.set(id);
    if (PauseUI::Instance && PauseUI::Instance->isRacing) startRoutine(WaitForHide());
    return true;
}

void GuideSystem::HideGuide() {
    if (SettingsManager::Instance) {
        if (cursorMenu)
            SettingsManager::Instance->UpdateCursor();
        else
            SettingsManager::Instance->CursorMenu();
    }
    // Closing a guide over the pause menu must not set the game running behind it.
    if (!PauseUI::Instance || !PauseUI::Instance->isOnPause) GlobalTimescaleManager::SetTimeScaleToNormal();
    if (background) background->hide();
    if (engine::UiContainer* w = window(guideId)) w->hide();
}

void GuideSystem::ShowPauseGuide() {
    if (pauseCont) pauseCont->show();
}

void GuideSystem::HidePauseGuide() {
    if (pauseCont) {
        if (background) background->hide();
        pauseCont->hide();
    }
    saved::PauseGuide.set(1);
}

engine::Routine GuideSystem::WaitForTimer() {
    // Real time, so the countdown goes on even if a window shown at start has frozen the game.
    co_await engine::WaitRealSeconds{static_cast<double>(timer)};
    menuCursor();
    ShowGuideWindow(guideId);
    engine::Log::message(std::to_string(guideId));
}

engine::Routine GuideSystem::WaitForHide() {
    if (isShown) {
        // The open window has set the time scale to zero, so a wait in game time would not run
        // out.
        co_await engine::WaitRealSeconds{4.0};
        HideGuide();
    } else {
        engine::Log::message("NotShown");
        co_await engine::NextFrame{};
    }
}

engine::UiContainer* GuideSystem::window(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= guideCont.size()) return nullptr;
    return guideCont[static_cast<size_t>(id)].get();
}

void GuideSystem::menuCursor() {
    if (SettingsManager::Instance) SettingsManager::Instance->CursorMenu();
}
