#pragma once
#include "engine/core/Component.h"

// Turns its object about the vertical axis in real time, so the showroom keeps turning while the game
// is paused behind a panel.
class Turntable : public engine::Component {
public:
    float degreesPerSecond = 20.f;

    void update() override;
};
