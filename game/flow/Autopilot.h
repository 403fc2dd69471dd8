#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace city {
class CityMaker;
}
namespace vehicle {
class CarController;
class PursuitDriver;
class RacePath;
class RoutePlanner;
}  // namespace vehicle

// Test driver for whole-event runs from the command line. In a scene with a race path it puts the vehicle
// package's race driver on the player's car (at a middle enemy level, so races stay contested),
// respawning like a racer does. In a drift scene it drifts the course itself: it throws the car into a
// slide with the handbrake, holds the slide on the throttle round the course, and straightens and
// speeds up again when the slide dies. In the city it tours the streets: it drives the lanes to one
// spawn point after another, picked at random, and closes the offers of the zones it passes, so a long
// run meets the traffic, the police and the zones as a player does. Lives across scene loads; created
// by the executable's --autopilot option.
class Autopilot : public engine::Component {
public:
    int level = 5;
    void awake() override;
    void update() override;

    int destinations() const { return destinations_; }  // city destinations chosen so far

private:
    enum class Phase { Accelerate, Throw, Hold, Recover };
    void drift(vehicle::CarController& car, const vehicle::RacePath& course);
    void tour(engine::GameObject& car, const city::CityMaker& city);
    std::shared_ptr<const vehicle::RoutePlanner> roads_;
    engine::Ref<const city::CityMaker> roadsOf_;  // the city the routes were made for
    engine::Ref<vehicle::PursuitDriver> touring_;
    float legTime_ = 0.f;  // seconds on the way to the current destination
    int destinations_ = 0;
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
