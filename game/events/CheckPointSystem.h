#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/ui/Event.h"

class CheckPoint;

// The ordered checkpoints of a race scene and the race clock in whole scaled seconds.
class CheckPointSystem : public engine::Component {
public:
    static engine::InstanceSlot<CheckPointSystem> Instance;

    std::vector<engine::Ref<CheckPoint>> checkPoint;  // race order
    int32_t timer = 0;
    // Raised when the player passes the last checkpoint, after the final place is counted and before the
    // finish panel is filled (the scene binds the best-time check here).
    engine::Event<> onFinish;

    // The player's car passed checkpoint `id`; the last one finishes the race.
    void NextPoint(int id);
    engine::Routine StartTimer();
    engine::Routine StopAudio();

    int32_t count() const { return static_cast<int32_t>(checkPoint.size()); }

    void awake() override { Instance = this; }
    void start() override;
};
