#pragma once
#include <string>

#include "engine/base/Math.h"
#include "engine/core/Prefab.h"
#include "vehicle/CarStyle.h"

namespace vehicle {

// The make-up of a drivable car: body size and colour, mass and handling. The root object sits at
// ground level (the bottom of the wheels), so a car spawned on a start point stands on the ground.
struct CarDesign {
    std::string name = "Car";
    CarStyle style = CarStyle::Sedan;          // the body shape of the model (see CarModel)
    engine::Vec3 bodySize{1.8f, 0.75f, 4.3f};  // width, height, length
    engine::Color color{0.8f, 0.1f, 0.1f};
    float mass = 1200.f;
    float maxMotorTorque = 1800.f;
    float maxBrakeTorque = 3500.f;
    float topSpeedKmh = 190.f;
    float maxSteerAngle = 32.f;
    float grip = 1.f;  // friction curve stiffness
    float wheelRadius = 0.36f;
    bool frontDrive = false;
    bool rearDrive = true;
    float cabinLength = 0.5f;  // fraction of the body length
};

// A drivable car: rigid body, box colliders, raycast wheels, controller and sounds, with the design's
// CarModel as its visuals (wheel pivots follow the wheel colliders' spin and steer).
engine::Prefab makeCarPrefab(const CarDesign& design);
// The same car as a still model: the CarModel only, no body, colliders or controller (showrooms,
// decoration).
engine::Prefab makeCarModelPrefab(const CarDesign& design);

}  // namespace vehicle
