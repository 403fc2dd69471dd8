#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Text;
}

// A 3-2-1 countdown in real time that holds the game frozen (and the hub paused) before play begins,
// then deactivates its own object.
class StartTimer : public engine::Component {
public:
    static engine::InstanceSlot<StartTimer> Instance;

    bool isFinished = false;
    engine::Ref<engine::Text> timerText;

    engine::Routine Timer();

    void awake() override;
    void start() override;
};
