#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Rigidbody;
}

namespace vehicle {

class CarController;
class RoutePlanner;

// An AI driver that chases a target body. Far away it follows the roads of its RoutePlanner towards the
// target, planning again as the target moves; near it, or with no road between them, it leaves the roads
// and drives straight at the point where the target will be, at full throttle: it rams. It backs out
// when stuck and rights itself when flipped. While enabled it owns the controller's inputs
// (externalInput = true); disabling or removing it hands the car back braking. Without a
// target it drives along the roads to its `destination`, if it has one, and stops there; with neither it
// brakes to a stop. Giving up a chase is the owner's decision (disable the driver).
class PursuitDriver : public engine::Component {
public:
    engine::Ref<engine::Rigidbody> target;
    std::shared_ptr<const RoutePlanner> roads;  // none: always straight at the target
    std::optional<engine::Vec3> destination;    // where to drive while there is no target

    // Tunables. The defaults suit a police car in the city.
    float directRange = 35.f;     // metres: closer than this it goes straight at the target
    float replanSeconds = 1.f;    // plan again at most this often
    float replanDistance = 15.f;  // ... when the target moved this far from the planned goal
    float waypointRadius = 6.f;   // a route point counts as reached within this distance
    float cornerSpeed = 9.f;      // m/s through a right-angle turn
    float topShare = 0.9f;        // of the car's top speed on a straight
    float leadSeconds = 0.6f;     // aim this far ahead of a moving target when ramming
    float stuckSeconds = 2.f;     // nearly stopped this long while pushing: back out
    float reverseSeconds = 1.2f;  // how long it backs out
    float flippedSeconds = 2.f;   // up.y below 0.3 this long: put back on its wheels

    void setTarget(engine::Rigidbody* body);
    void setDestination(std::optional<engine::Vec3> point);
    // Standing at the destination (within the waypoint radius); false without one.
    bool arrived() const;

    bool onRoads() const { return !direct_; }  // following the planned route this step
    size_t routePoints() const { return route_.size() - std::min(route_.size(), next_); }
    int replans() const { return replans_; }
    int recoveries() const { return recoveries_; }
    const std::vector<engine::Vec3>& route() const { return route_; }

    void awake() override;
    void onEnable() override;
    void fixedUpdate() override;
    void onDisable() override;
    void onDestroy() override;

private:
    void plan(engine::Vec3 from, engine::Vec3 goal);
    engine::Vec3 aimPoint(engine::Vec3 pos, engine::Vec3 goal, float& speedLimit);
    void driveTo(engine::Vec3 pos, engine::Vec3 goal, engine::Vec3 goalVelocity, bool ram);
    bool recovering(float dt, float speed);
    void release();

    engine::Ref<CarController> car_;
    engine::Ref<engine::Rigidbody> body_;
    std::vector<engine::Vec3> route_;
    size_t next_ = 0;
    engine::Vec3 plannedGoal_{0};
    bool planned_ = false;
    bool direct_ = true;
    float sincePlan_ = 0.f;
    float stuckTime_ = 0.f;
    float reverseLeft_ = 0.f;
    float reverseSteer_ = 0.f;
    float flippedTime_ = 0.f;
    int replans_ = 0;
    int recoveries_ = 0;
};

}  // namespace vehicle
