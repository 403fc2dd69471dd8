#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

// The race controller of a race scene. The hub reads whether the race has started: before that (the
// countdown) its pause and slow-motion keys do nothing.
class RacingManager : public engine::Component {
public:
    static engine::InstanceSlot<RacingManager> Instance;
    bool isStarted = false;

    void awake() override { Instance = this; }
};
