/*
 * Freezes the game behind a countdown and then hands it back. The routine started in start()
 * pauses the hub, stops scaled time and mutes sound, then undoes all three after four real
 * seconds. It reports the end through isFinished and finally switches its own object off.
 */
#include "game/events/StartTimer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Widgets.h"
#include "game/flow/PauseUI.h"
#include "game/settings/GlobalVolumeManager.h"

engine::InstanceSlot<StartTimer> StartTimer::Instance;

void StartTimer::awake() {
    Instance = this;
    isFinished = false;
}

void StartTimer::start() {
    startRoutine(Timer());
}

engine::Routine StartTimer::Timer() {
    if (PauseUI::Instance) PauseUI::Instance->isOnPause = true;
    engine::Time::setTimeScale(0.f);
    auto show = [this](const char* s) {
        if (timerText) timerText->text = s;
    };
    show("3");
    GlobalVolumeManager::MuteSoundPlayer();
    // Real-time waits are needed because the time scale is 0 here. "3" stays up for two of the
    // four seconds.
    co_await engine::WaitRealSeconds{1.0};
    show("3");
    co_await engine::WaitRealSeconds{1.0};
    show("2");
    co_await engine::WaitRealSeconds{1.0};
    show("1");
    co_await engine::WaitRealSeconds{1.0};
    show("");
    // The scale returns to 1, not to whatever it was before the countdown.
    engine::Time::setTimeScale(1.f);
    isFinished = true;
    if (PauseUI::Instance) PauseUI::Instance->isOnPause = false;
    GlobalVolumeManager::UnMuteSoundPlayer();
    gameObject().setActive(false);
}
