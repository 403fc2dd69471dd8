#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace vehicle {
class CarController;
class RacePath;
}  // namespace vehicle

// Test driver for whole-event runs from the command line. In a scene with a race path it puts the vehicle
// package's race driver on the player's car (at a middle enemy level, so races stay contested),
// respawning like a racer does. In a drift scene it drifts the course itself: it throws the car into a
// slide with the handbrake, holds the slide on the throttle round the course, and straightens and
// speeds up again when the slide dies. Lives across scene loads; created by the executable's
// --autopilot option.
class Autopilot : public engine::Component {
public:
    int level = 5;
    void awake() override;
    void update() override;

private:
    enum class Phase { Accelerate, Throw, Hold, Recover };
    void drift(vehicle::CarController& car, const vehicle::RacePath& course);
    engine::Ref<vehicle::CarController> drifting_;
    Phase phase_ = Phase::Accelerate;
    float phaseTime_ = 0.f;
    float offCourseTime_ = 0.f;
    float calmTime_ = 0.f;     // seconds the held slide has been nearly straight
    float shallowTime_ = 0.f;  // seconds it has been too straight to score
    int drifts_ = 0;
    float courseTurn_ = 0.f;  // +1 the course turns right overall, -1 left, 0 neither
    float turn_ = 1.f;        // the way the current slide turns, as a steer sign
};
