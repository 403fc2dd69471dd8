#pragma once
#include "engine/base/Math.h"
#include "engine/core/Component.h"

namespace vehicle {

// The chase camera of the player's car: follows behind and above the game controller's player car,
// smoothed in real time so it also settles during slow motion, kept above the ground, and pulled in
// front of anything between the car and the camera (rivals, poles, walls) by a sphere cast, so the view
// never passes through them.
class CarCamera : public engine::Component {
public:
    float distance = 7.5f;
    float height = 2.6f;
    float lookHeight = 1.1f;
    float positionSharpness = 6.f;  // per second
    float rotationSharpness = 10.f;
    float minGroundClearance = 0.6f;
    float clearanceRadius = 0.35f;  // the least clearance; with a Camera, its near plane's corners decide

    // How far from its centre the view must keep clear: the reach of the camera's near plane to its
    // corners in the widest window (21:9), and a margin for a rival drawn a physics step behind where
    // the cast saw it. Closer than that, the near plane cuts into a rival passing by and the screen
    // shows the car from inside.
    float clearance() const;

    void lateUpdate() override;
    // Jumps to the target pose at once (after a spawn or a teleport).
    void snap();

private:
    bool computeTarget(engine::Vec3& pos, engine::Vec3& look) const;
    // `pos`, or the last point short of the first obstacle on the way from `look` to it, and never in
    // anything but the player's car.
    engine::Vec3 unobstructed(engine::Vec3 look, engine::Vec3 pos) const;
    bool initialised_ = false;
};

}  // namespace vehicle
