/*
 * Steers a car by writing throttle, brake and steering into its CarController on fixed steps.
 * fixedUpdate() prefers a valid target over the destination, gives recovering() the first say, and
 * otherwise calls driveTo(), which heads straight for the goal or follows a route through plan()
 * and aimPoint(). The route, its next index and the planned flag belong together, so the setters
 * for a new goal reset all three. awake() has to find both the controller and the body, or
 * fixedUpdate() does nothing.
 */
#include "vehicle/PursuitDriver.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "vehicle/CarController.h"
#include "vehicle/RoutePlanner.h"

namespace vehicle {

using engine::Vec3;

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kPlannedBrake = 6.f;   // m/s^2 it expects to shed before a corner
constexpr float kStopBrake = 3.f;      // m/s^2 it plans to stop at a destination with
constexpr float kStoppedSpeed = 1.5f;  // m/s: standing, for arriving

Vec3 flat(Vec3 v) {
    return {v.x, 0.f, v.z};
}
float flatDistance(Vec3 a, Vec3 b) {
    return glm::length(flat(a - b));
}
bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

// Clearing the planned flag makes driveTo() plan on its next road step instead of waiting for
// `replanSeconds`. Calling this repeatedly, even with the same body, therefore forces a new plan
// each time.
void PursuitDriver::setTarget(engine::Rigidbody* body) {
    target = body;
    planned_ = false;
    route_.clear();
    next_ = 0;
}

void PursuitDriver::setDestination(std::optional<Vec3> point) {
    destination = point;
    planned_ = false;
    route_.clear();
    next_ = 0;
}

bool PursuitDriver::arrived() const {
    if (!destination || flatDistance(transform().position(), *destination) >= waypointRadius) return false;
    return !body_ || glm::length(body_->velocity()) < kStoppedSpeed;
}

void PursuitDriver::awake() {
    car_ = getComponent<CarController>();
    body_ = getComponent<engine::Rigidbody>();
    if (!car_ || !body_)
        engine::Log::error("PursuitDriver on '" + gameObject().name() +
                           "' needs a CarController and a Rigidbody");
}

void PursuitDriver::onEnable() {
    if (car_) car_->externalInput = true;
    planned_ = false;
    stuckTime_ = reverseLeft_ = flippedTime_ = 0.f;
}

void PursuitDriver::onDisable() {
    release();
}
void PursuitDriver::onDestroy() {
    release();
}

// Handed back braking: an idle police car or a parked getaway car must not roll on by itself. A player's
// car reads its own inputs again at once.
void PursuitDriver::release() {
    CarController* car = car_.get();
    if (!car) return;
    car->externalInput = false;
    car->throttleInput = 0.f;
    car->brakeInput = 1.f;
    car->steerInput = 0.f;
    car->handbrakeInput = false;
}

void PursuitDriver::plan(Vec3 from, Vec3 goal) {
    route_ = roads ? roads->route(from, goal) : std::vector<Vec3>{};
    next_ = 0;
    plannedGoal_ = goal;
    planned_ = true;
    sincePlan_ = 0.f;
    ++replans_;
    // The route starts on the nearest lane, which may lie behind: skip what is already passed.
    const Vec3 fwd = flat(transform().forward());
    // Skips a point only when it is within 2.5 waypoint radii (15 m by default) and not ahead: one
    // 8 m behind is dropped, one 20 m behind is kept. The last point is never skipped, so a route
    // that has points still leaves one to aim at.
    while (next_ + 1 < route_.size()) {
        const Vec3 to = flat(route_[next_] - from);
        if (glm::length(to) > waypointRadius * 2.5f || glm::dot(to, fwd) > 0.f) break;
        ++next_;
    }
}

Vec3 PursuitDriver::aimPoint(Vec3 pos, Vec3 goal, float& speedLimit) {
    while (next_ < route_.size() && flatDistance(pos, route_[next_]) < waypointRadius) ++next_;
    if (next_ >= route_.size()) return goal;
    const Vec3 p = route_[next_];
    if (next_ + 1 < route_.size()) {
        // Slow enough to make the turn at the coming point, braking from here.
        const Vec3 in = flat(p - pos), out = flat(route_[next_ + 1] - p);
        const float li = glm::length(in), lo = glm::length(out);
        if (li > 1e-3f && lo > 1e-3f) {
            const float turn = std::acos(std::clamp(glm::dot(in / li, out / lo), -1.f, 1.f));
            // A right angle gives a factor of 1.5 - 0.5 = 1, so 9 m/s by default; a straight run
            // gives 13.5 and a full reversal 4.5. With 20 m left to a right-angle turn the limit
            // becomes sqrt(81 + 240), about 17.9 m/s.
            const float corner = cornerSpeed * std::clamp(1.5f - turn / (kPi * 0.5f) * 0.5f, 0.5f, 3.f);
            speedLimit = std::min(speedLimit, std::sqrt(corner * corner + 2.f * kPlannedBrake * li));
        }
    }
    return p;
}

// Returns true when it has claimed the step, and the caller must then leave the inputs alone. It
// reads the throttle and steering left by the previous step, so it has to run before driveTo()
// overwrites them.
bool PursuitDriver::recovering(float dt, float speed) {
    CarController& car = *car_;
    if (transform().up().y < 0.3f) {
        flippedTime_ += dt;
        if (flippedTime_ > flippedSeconds) {
            const Vec3 f = flat(transform().forward());
            // With the nose straight up or down there is no heading to keep, so yaw falls back to
            // 0.
            const float yaw = glm::length(f) > 1e-3f ? std::atan2(f.x, f.z) : 0.f;
            transform().setPositionAndRotation(transform().position() + Vec3(0, 1.f, 0),
                                               glm::angleAxis(yaw, engine::kUp));
            body_->setVelocity(Vec3(0));
            body_->setAngularVelocity(Vec3(0));
            flippedTime_ = 0.f;
            ++recoveries_;
        }
        car.throttleInput = 0.f;
        car.brakeInput = 0.f;
        return true;
    }
    flippedTime_ = 0.f;
    if (reverseLeft_ > 0.f) {
        reverseLeft_ -= dt;
        car.throttleInput = -1.f;
        car.brakeInput = 0.f;
        car.steerInput = reverseSteer_;
        return true;
    }
    if (car.throttleInput > 0.3f && std::abs(speed) < 1.f)
        stuckTime_ += dt;
    else
        stuckTime_ = 0.f;
    if (stuckTime_ > stuckSeconds) {
        // Back out turning the other way, so the next try comes at the obstacle from another angle.
        stuckTime_ = 0.f;
        reverseLeft_ = reverseSeconds;
        reverseSteer_ = car.steerInput >= 0.f ? -1.f : 1.f;
        ++recoveries_;
        return true;
    }
    return false;
}

void PursuitDriver::fixedUpdate() {
    CarController* car = car_.get();
    if (!car || !body_) return;
    car->externalInput = true;
    engine::Rigidbody* prey = target.get();
    if (prey == body_.get()) prey = nullptr;
    const Vec3 pos = transform().position();
    const bool chase = prey && finite(prey->position());
    const bool travel =
        !chase && destination && finite(*destination) && flatDistance(pos, *destination) >= waypointRadius;
    // A non-finite position would spread through the steering maths into the inputs, so the car
    // brakes instead.
    if (!finite(pos) || (!chase && !travel)) {
        car->throttleInput = 0.f;
        car->brakeInput = 1.f;
        car->steerInput = 0.f;
        return;
    }
    const float speed = glm::dot(body_->velocity(), transform().forward());
    if (recovering(engine::Time::fixedDeltaTime(), speed)) return;
    if (chase)
        driveTo(pos, prey->position(), prey->velocity(), true);
    else
        driveTo(pos, *destination, Vec3(0), false);
}

void PursuitDriver::driveTo(Vec3 pos, Vec3 goal, Vec3 goalVelocity, bool ram) {
    CarController* car = car_.get();
    const float dt = engine::Time::fixedDeltaTime();
    const float speed = glm::dot(body_->velocity(), transform().forward());
    const float distance = flatDistance(pos, goal);
    const float top = car->topSpeedKmh / 3.6f * topShare;
    float limit = top;
    Vec3 aim;
    direct_ = distance < (ram ? directRange : waypointRadius * 2.f) || !roads;
    if (!direct_) {
        sincePlan_ += dt;
        // Both conditions must hold: a goal that jumped 20 m waits until a second of road driving
        // has passed since the last plan, and one that moved 10 m keeps its route until the route
        // runs out.
        const bool stale = sincePlan_ >= replanSeconds && flatDistance(goal, plannedGoal_) > replanDistance;
        if (!planned_ || stale || next_ >= route_.size()) plan(pos, goal);
        if (route_.empty() || next_ >= route_.size()) direct_ = true;
    }
    if (direct_) {
        // Where the target will be when the car gets there, within reason.
        const float lead = leadSeconds * std::clamp(distance / 15.f, 0.f, 2.f);
        // At 30 m the lead is 0.6 * 2 = 1.2 s, so a target doing 10 m/s is aimed at 12 m ahead;
        // farther away the lead grows no more.
        aim = goal + flat(goalVelocity) * lead;
        // Falls to zero 2 m short of the point: 8 m out it allows sqrt(2 * 3 * 6) = 6 m/s.
        if (!ram) limit = std::min(limit, std::sqrt(2.f * kStopBrake * std::max(distance - 2.f, 0.f)));
    } else {
        aim = aimPoint(pos, goal, limit);
    }

    const Vec3 local = transform().inverseTransformDirection(flat(aim - pos));
    const float alpha = std::atan2(local.x, local.z);
    const float lock = glm::radians(std::max(car->maxSteerAngle, 1.f));
    float steer = std::clamp(alpha / lock, -1.f, 1.f);
    if (std::abs(alpha) > kPi * 0.55f) steer = alpha > 0 ? 1.f : -1.f;  // facing away: full lock round
    // A sharp aim needs a slower car to get round.
    limit = std::min(limit, std::max(cornerSpeed, top * (1.f - std::abs(alpha) / kPi)));

    float throttle = 0.f, brake = 0.f;
    const float err = limit - speed;
    if (ram && direct_ && std::abs(alpha) < 0.35f) {
        throttle = 1.f;  // lined up on the target: ram it
    } else if (err > 0.f) {
        // Reaches full throttle from 2 m/s below the limit: 0.4 + 0.3 * 2 = 1.
        throttle = std::clamp(0.4f + 0.3f * err, 0.f, 1.f);
    } else if (err < -1.f) {
        // Up to 1 m/s over the limit the car just coasts, which keeps it from flicking between
        // throttle and brake.
        brake = std::clamp((ram ? 0.3f : 0.5f) * -err, 0.15f, 1.f);
    }
    car->throttleInput = throttle;
    car->brakeInput = brake;
    car->steerInput = steer;
    car->handbrakeInput = false;
}

}  // namespace vehicle
