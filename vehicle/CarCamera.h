#pragma once
#include "engine/base/Math.h"
#include "engine/core/Component.h"

namespace vehicle {

// The chase camera of the player's car: follows behind and above the game controller's player car,
// smoothed in real time so it also settles during slow motion, and kept above the ground with a ray so
// it never dips under the road or into a wall behind the car.
class CarCamera : public engine::Component {
public:
    float distance = 7.5f;
    float height = 2.6f;
    float lookHeight = 1.1f;
    float positionSharpness = 6.f;  // per second
    float rotationSharpness = 10.f;
    float minGroundClearance = 0.6f;

    void lateUpdate() override;
    // Jumps to the target pose at once (after a spawn or a teleport).
    void snap();

private:
    bool computeTarget(engine::Vec3& pos, engine::Vec3& look) const;
    bool initialised_ = false;
};

}  // namespace vehicle
