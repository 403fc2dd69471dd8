#pragma once
#include "engine/core/Component.h"

// A pointer that floats over the player's car and turns toward the checkpoint to pass next; hidden
// once the race is over. Its object carries the arrow mesh, pointing along +Z.
class CheckPointArrow : public engine::Component {
public:
    float height = 2.1f;  // above the car's origin
    float tilt = 40.f;    // degrees nose up, so the chase camera just behind sees its face

    void lateUpdate() override;

private:
    void setShown(bool on);
    bool shown_ = true;
};
