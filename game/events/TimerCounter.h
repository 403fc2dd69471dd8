#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

// Counts real seconds since the scene started and keeps the scene's best time under
// "Record/ " + build index.
class TimerCounter : public engine::Component {
public:
    static engine::InstanceSlot<TimerCounter> Instance;

    int32_t currentTime = 0;
    int32_t recordTime = 0;

    engine::Routine CountTimer();
    void CheckForRecord();

    static std::string recordKey();

    void awake() override { Instance = this; }
    void start() override;
};
