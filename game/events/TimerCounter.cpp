#include "game/events/TimerCounter.h"

#include "engine/core/Prefs.h"
#include "engine/core/Scene.h"

engine::InstanceSlot<TimerCounter> TimerCounter::Instance;

std::string TimerCounter::recordKey() {
    return "Record/ " + std::to_string(engine::SceneManager::activeSceneIndex());
}

void TimerCounter::start() {
    recordTime = engine::Prefs::getInt(recordKey(), 9999999);
    currentTime = 0;
    startRoutine(CountTimer());
}

engine::Routine TimerCounter::CountTimer() {
    for (;;) {
        co_await engine::WaitRealSeconds{1.0};
        ++currentTime;
    }
}

void TimerCounter::CheckForRecord() {
    if (currentTime >= recordTime) return;
    recordTime = currentTime;
    engine::Prefs::setInt(recordKey(), recordTime);
}
