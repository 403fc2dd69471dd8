#pragma once
#include "engine/core/Component.h"

// Test driver for whole-race runs from the command line: in a scene with a race path, puts the vehicle
// package's race driver on the player's car (at a middle enemy level, so races stay contested), respawning
// like a racer does. Lives across scene loads; created by the executable's --autopilot option.
class Autopilot : public engine::Component {
public:
    int level = 5;
    void awake() override;
    void update() override;
};
