#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

// Counts real seconds since it started (the race controller restarts it at the start of a race) and keeps
// the scene's best time under "Record/ " + build index. Real time: slow motion and pauses count too, so
// neither buys a record.
class TimerCounter : public engine::Component {
public:
    static engine::InstanceSlot<TimerCounter> Instance;

    int32_t currentTime = 0;
    int32_t recordTime = 0;
    bool newRecord = false;  // the last CheckForRecord stored a new best time

    static constexpr int32_t kNoRecord = 9999999;

    engine::Routine CountTimer();
    // Bound from the scene (the race's finish): stores currentTime when it beats the record.
    void CheckForRecord();
    // Counts from 0 again.
    void Restart();

    static std::string recordKey();

    void awake() override { Instance = this; }
    void start() override;

private:
    engine::RoutineHandle counting_;
};
