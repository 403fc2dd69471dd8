/*
 * Counts whole real seconds in a routine and compares the count with the best time saved for the
 * active scene. Starting loads that record and begins a count; Restart replaces the running count,
 * and CheckForRecord leaves it running.
 */
#include "game/events/TimerCounter.h"

#include "engine/core/Scene.h"
#include "game/flow/SavedData.h"

engine::InstanceSlot<TimerCounter> TimerCounter::Instance;

std::string TimerCounter::recordKey() {
    return saved::Record(engine::SceneManager::activeSceneIndex()).name();
}

void TimerCounter::start() {
    recordTime = saved::Record(engine::SceneManager::activeSceneIndex()).get();
    Restart();
}

void TimerCounter::Restart() {
    // One count at a time, whichever of start and a restart comes first.
    counting_.stop();
    // Had the old routine kept running, both would add to currentTime and it would gain 2 a
    // second.
    currentTime = 0;
    counting_ = startRoutine(CountTimer());
}

engine::Routine TimerCounter::CountTimer() {
    for (;;) {
        // Waiting comes before counting, so only completed seconds count: 61.9 s reads as 61.
        co_await engine::WaitRealSeconds{1.0};
        ++currentTime;
    }
}

void TimerCounter::CheckForRecord() {
    newRecord = false;
    // A tie is no record: against 83, a time of 83 stores nothing and 82 does.
    if (currentTime >= recordTime) return;
    newRecord = true;
    recordTime = currentTime;
    saved::Record(engine::SceneManager::activeSceneIndex()).set(recordTime);
}
