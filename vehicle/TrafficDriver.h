#pragma once
#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Rigidbody;
}

namespace vehicle {

class CarController;

// A light driver for city traffic: steers at a point and holds a speed, both set from outside every
// physics step (the traffic system plans the lane, the gaps and the stops). While enabled it owns the
// car's inputs. A target speed near zero holds the car on the brakes; a negative one backs it up
// slowly, straight.
class TrafficDriver : public engine::Component {
public:
    engine::Vec3 aim{0};      // world point to steer at, ahead on the lane
    float targetSpeed = 0;    // m/s
    float speedGain = 0.35f;  // throttle per m/s below the target
    float brakeGain = 0.3f;   // brake per m/s above it

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void fixedUpdate() override;

    // Wheel angle (radians, positive right) that pure pursuit asks for to reach a point at `local`
    // (car frame, +Z ahead) with the given wheelbase.
    static float pursuitAngle(engine::Vec3 local, float wheelbase);

private:
    engine::Ref<CarController> car_;
    engine::Ref<engine::Rigidbody> body_;
    float wheelbase_ = 2.7f;
};

}  // namespace vehicle
