/*
 * Leads the player through the race's checkpoints and runs the finish. start() numbers the
 * checkpoints and lights the first, and each NextPoint call moves the markers on until the last id
 * sets `isFinished`, which also ends the clock loop in StartTimer. The finish steps run in a fixed
 * order, because the finish text is filled from results settled just before it.
 */
#include "game/events/CheckPointSystem.h"

#include "engine/base/Log.h"
#include "engine/components/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/ui/Widgets.h"
#include "game/events/CheckPoint.h"
#include "game/events/FinishUI.h"
#include "game/events/RacingManager.h"
#include "game/flow/PauseUI.h"

engine::InstanceSlot<CheckPointSystem> CheckPointSystem::Instance;

void CheckPointSystem::start() {
    timer = 0;
    int32_t id = 1;
    for (auto& cp : checkPoint) {
        if (!cp) {
            engine::Log::error("CheckPointSystem: checkpoint " + std::to_string(id) + " is missing");
            // A missing entry still uses up its number, so an id always equals its index plus one.
            ++id;
            continue;
        }
        cp->idCheckPoint = id++;
        cp->DisableObject();
    }
    if (!checkPoint.empty() && checkPoint[0]) checkPoint[0]->EnableObject();
}

// Counts once per second and tests for the finish after each count; without a RacingManager it
// keeps counting.
engine::Routine CheckPointSystem::StartTimer() {
    do {
        co_await engine::WaitSeconds{1.0};
        ++timer;
    } while (!(RacingManager::Instance && RacingManager::Instance->isFinished));
}

// Fades the sound by 0.1 every half second, about five seconds from full volume. Real time keeps
// the fade going even when game time is stopped.
engine::Routine CheckPointSystem::StopAudio() {
    while (engine::AudioListener::volume() > 0.f) {
        engine::AudioListener::setVolume(engine::AudioListener::volume() - 0.1f);
        co_await engine::WaitRealSeconds{0.5};
    }
}

// `i` is the id just passed and also the index of the one after it. With five checkpoints,
// NextPoint(2) hides index 1, lights index 2 as current and index 3 as next; NextPoint(5)
// finishes.
void CheckPointSystem::NextPoint(int i) {
    if (i >= count()) {
        engine::Log::message("Finish!!!!");
        if (PauseUI::Instance) PauseUI::Instance->ShowFinishUI();
        startRoutine(StopAudio());
        auto* race = RacingManager::Instance.get();
        if (race) {
            // Set before the listeners and the finish panel run, so they already see a finished
            // race.
            race->isFinished = true;
            // The place counted up to a second ago may be stale by the overtakes of that second.
            race->CountEnemiesPlace();
            race->CountPlayerPlace();
        }
        onFinish.invoke();
        if (FinishUI::Instance)
            FinishUI::Instance->SetText();
        else
            engine::Log::error("CheckPointSystem: no FinishUI; the reward is not paid");
        if (race)
            for (auto* t : {race->passedText.get(), race->placeText.get(), race->timerText.get()})
                if (t) t->gameObject().setActive(false);
        engine::Input::setCursorVisible(true);
        engine::Input::setCursorLocked(false);
        return;
    }
    // Ids below 1 are ignored; they would make `idx - 1` run out of range.
    if (i < 1) return;
    const auto idx = static_cast<size_t>(i);
    if (checkPoint[idx - 1]) checkPoint[idx - 1]->DisableObject();
    CheckPoint* now = checkPoint[idx].get();
    engine::Log::message("CP: " + (now ? now->gameObject().name() : std::string("(missing)")));
    if (now) now->EnableObject();
    // The checkpoint before the last has a successor to light, but the last one has none, hence
    // the bounds test.
    if (idx + 1 < checkPoint.size() && checkPoint[idx + 1]) checkPoint[idx + 1]->EnableNextObject();
}
