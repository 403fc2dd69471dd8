#include "vehicle/RaceDriver.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"
#include "vehicle/WheelCollider.h"

namespace vehicle {

using engine::Vec3;

namespace {
constexpr float kPi = 3.14159265f;

Vec3 flat(Vec3 v) {
    return {v.x, 0.f, v.z};
}
Vec3 rightOf(Vec3 dir) {
    return {dir.z, 0.f, -dir.x};
}

// Level 10 uses the full tunable; level 0 a clearly cautious share of it.
float levelScale(int level, float atZero) {
    return atZero + (1.f - atZero) * static_cast<float>(level) / 10.f;
}
}  // namespace

void RaceDriver::setPath(RacePath* p) {
    path = p;
    resync_ = true;
    resyncNear_ = false;
    warned_ = false;
}

void RaceDriver::awake() {
    car_ = getComponent<CarController>();
    body_ = getComponent<engine::Rigidbody>();
    if (!car_ || !body_)
        engine::Log::error("RaceDriver on '" + gameObject().name() +
                           "' needs a CarController and a Rigidbody");
    rng_.seed(engine::World::current().random().nextU64());
    pace_ = 1.f - rng_.range(0.f, 0.03f);
    if (car_) {
        float front = 0.f, rear = 0.f;
        int nf = 0, nr = 0;
        for (const auto& w : car_->wheels) {
            if (!w.collider) continue;
            (w.steer ? front : rear) += w.collider->center.z;
            ++(w.steer ? nf : nr);
        }
        if (nf && nr)
            wheelbase_ = std::max(1.f, front / static_cast<float>(nf) - rear / static_cast<float>(nr));
    }
}

void RaceDriver::onEnable() {
    if (car_) car_->externalInput = true;
}

void RaceDriver::start() {
    if (enemyLevel < 0 || enemyLevel > 10) {
        engine::Log::error("RaceDriver: enemy level " + std::to_string(enemyLevel) +
                           " outside 0..10, clamped");
        enemyLevel = std::clamp(enemyLevel, 0, 10);
    }
}

void RaceDriver::onDisable() {
    release();
}
void RaceDriver::onDestroy() {
    release();
}

void RaceDriver::release() {
    CarController* car = car_.get();
    if (!car) return;
    car->externalInput = false;
    car->throttleInput = 0.f;
    car->brakeInput = 0.f;
    car->steerInput = 0.f;
    car->handbrakeInput = false;
}

void RaceDriver::syncToPath(bool anywhere) {
    RacePath& p = *path;
    const Vec3 pos = transform().position();
    if (anywhere) {
        current_ = p.nearestSegment(pos);
    } else {
        // Back to the nearest segment in the half lap behind the last progress, never across the track.
        const size_t n = p.segmentCount();
        size_t best = current_;
        float bestD = 1e30f;
        size_t i = p.next(current_);
        for (size_t k = 0; k <= n / 2; ++k, i = p.previous(i)) {
            const float t = std::clamp(p.segmentParameter(i, pos), 0.f, 1.f);
            const Vec3 q = p.point(i) + (p.point(p.next(i)) - p.point(i)) * t;
            const float d = glm::length(flat(pos - q));
            if (d < bestD) {
                bestD = d;
                best = i;
            }
            if (!p.closed && i == 0) break;
        }
        current_ = best;
    }
    resync_ = false;
    resyncNear_ = false;
}

void RaceDriver::advanceProgress(Vec3 pos) {
    RacePath& p = *path;
    // Passed waypoint j once across the plane through j that halves the turn there; bounded so a
    // teleport cannot spin the index round the track in one step.
    for (size_t guard = 0; guard < p.size(); ++guard) {
        const size_t j = p.next(current_);
        if (j == current_) return;  // end of an open path
        Vec3 normal = p.direction(current_) + (p.closed || p.next(j) != j ? p.direction(j) : Vec3(0));
        if (glm::length(normal) < 1e-3f) normal = p.direction(current_);
        if (glm::dot(flat(pos - p.point(j)), normal) < 0.f) return;
        current_ = j;
        ++passed_;
    }
}

Vec3 RaceDriver::lookAheadPoint(Vec3 pos, float distance, float lateral) const {
    const RacePath& p = *path;
    size_t i = current_;
    float t = std::clamp(p.segmentParameter(i, pos), 0.f, 1.f);
    float remaining = distance;
    for (size_t guard = 0; guard <= p.size(); ++guard) {
        const size_t j = p.next(i);
        const Vec3 side = rightOf(p.direction(i)) * lateral;
        if (j == i) return p.point(i) + side;  // end of an open path
        const float len = p.segmentLength(i);
        const float left = (1.f - t) * len;
        if (remaining <= left) {
            const Vec3 a = p.point(i);
            return a + (p.point(j) - a) * (t + remaining / std::max(len, 1e-4f)) + side;
        }
        remaining -= left;
        i = j;
        t = 0.f;
    }
    return p.point(p.next(current_));
}

float RaceDriver::plannedSpeed(Vec3 pos, float speed) const {
    const RacePath& p = *path;
    const float top = car_->topSpeedKmh / 3.6f * levelScale(enemyLevel, 0.7f) * pace_;
    const float grip = cornerGrip * levelScale(enemyLevel, 0.7f);
    const float decel = brakeDecel * levelScale(enemyLevel, 0.6f);
    const float horizon = speed * speed / (2.f * decel) + 40.f;
    // The arc that fits corner j, tangent to both legs within half the shorter one: its speed and
    // how far before (and after) the waypoint it starts (and ends).
    struct Corner {
        float speed, reach;
    };
    auto corner = [&](size_t j) -> Corner {
        if (!p.closed && (j == 0 || p.next(j) == j)) return {top, 0.f};
        const Vec3 in = p.direction(p.previous(j)), out = p.direction(j);
        const float turn = std::acos(std::clamp(glm::dot(in, out), -1.f, 1.f));
        if (turn < 0.02f) return {top, 0.f};
        const float leg = 0.5f * std::min(p.segmentLength(p.previous(j)), p.segmentLength(j));
        const float radius = std::max(4.f, leg / std::tan(std::min(turn, 3.f) * 0.5f));
        return {std::sqrt(grip * radius), leg};
    };
    // The corner just passed still holds the car until it has had room to speed up again.
    const Corner passed = corner(current_);
    const float past =
        std::max(0.f, p.segmentParameter(current_, pos) * p.segmentLength(current_) - passed.reach);
    float v = std::min(top, std::sqrt(passed.speed * passed.speed + 2.f * exitAccel * past));
    size_t j = p.next(current_);
    float d = glm::length(flat(p.point(j) - pos));
    for (size_t k = 0; k < p.size() && d < horizon; ++k) {
        if (!p.closed && p.next(j) == j) {
            v = std::min(v, std::sqrt(2.f * decel * d));  // stop at the end of an open path
            break;
        }
        const Corner c = corner(j);
        v = std::min(v, std::sqrt(c.speed * c.speed + 2.f * decel * std::max(0.f, d - c.reach)));
        d += p.segmentLength(j);
        j = p.next(j);
    }
    return std::max(v, 4.f);
}

float RaceDriver::avoidance(Vec3 pos, float speed, float& slowDown) const {
    slowDown = 1.f;
    const Vec3 fwd = glm::normalize(flat(transform().forward()) + Vec3(0, 1e-6f, 0));
    const Vec3 origin = pos + Vec3(0, 0.8f, 0);
    const float reach = 8.f + 0.8f * std::max(speed, 0.f);
    const float angles[] = {0.f, -0.22f, 0.22f};  // straight ahead, left, right
    // Only cars count, so the rays are cast only when some other car is near enough ahead for one to
    // reach it (its colliders lie within a few metres of its position).
    if (const GameController* cars = GameController::Instance.get()) {
        constexpr float kCarExtent = 6.f;
        const bool near = std::any_of(cars->cars.begin(), cars->cars.end(), [&](const auto& ref) {
            const CarController* other = ref.get();
            if (!other || other == car_.get()) return false;
            const Vec3 rel = other->transform().position() - origin;
            return glm::dot(rel, rel) <= (reach + kCarExtent) * (reach + kCarExtent) &&
                   glm::dot(rel, fwd) >= -kCarExtent;
        });
        if (!near) return 0.f;
    }
    float hit[3] = {0, 0, 0};
    engine::Rigidbody* ahead = nullptr;
    auto& physics = gameObject().world().physics();
    for (int k = 0; k < 3; ++k) {
        const float c = std::cos(angles[k]), s = std::sin(angles[k]);
        const Vec3 dir = fwd * c + rightOf(fwd) * s;
        auto h = physics.raycast(origin, dir, reach, false, body_.get());
        if (!h || !h->rigidbody || !h->rigidbody->getComponent<CarController>()) continue;
        hit[k] = 1.f - h->distance / reach;  // 1 touching .. 0 at the end of the ray
        if (k == 0) ahead = h->rigidbody;
    }
    if (hit[0] == 0 && hit[1] == 0 && hit[2] == 0) return 0.f;
    if (ahead) {
        const float closing = speed - glm::dot(ahead->velocity(), fwd);
        if (closing > 0.f && hit[0] > 0.5f) slowDown = 0.85f;
    }
    // Away from the side that sees more car; past a car dead ahead on the side with more room.
    const float side = hit[1] > hit[2] ? 1.f : (hit[2] > hit[1] ? -1.f : (lane_ >= 0.f ? 1.f : -1.f));
    return side * 2.5f * std::max({hit[0], hit[1], hit[2]});
}

void RaceDriver::updateNoise(float dt) {
    laneTimer_ -= dt;
    if (laneTimer_ <= 0.f) {
        const float amplitude = 0.8f + 0.07f * static_cast<float>(10 - enemyLevel);
        laneGoal_ = rng_.range(-amplitude, amplitude);
        laneTimer_ = rng_.range(2.f, 5.f);
    }
    const float step = 0.6f * dt;
    lane_ += std::clamp(laneGoal_ - lane_, -step, step);
}

bool RaceDriver::watchRecovery(float dt, float speed, float target) {
    const bool shouldMove = car_->canControl && target > 3.f;
    stuckTime_ = shouldMove && std::abs(speed) < 1.f ? stuckTime_ + dt : 0.f;
    flippedTime_ = transform().up().y < 0.3f ? flippedTime_ + dt : 0.f;
    if (stuckTime_ < stuckSeconds && flippedTime_ < flippedSeconds) return false;
    recover();
    return true;
}

void RaceDriver::recover() {
    ++recoveries_;
    stuckTime_ = 0.f;
    flippedTime_ = 0.f;
    if (respawn) {
        respawn();
        resync_ = true;
        resyncNear_ = true;
    } else {
        putOnPath();
    }
}

void RaceDriver::putOnPath() {
    const RacePath& p = *path;
    Vec3 at = p.point(current_);
    const Vec3 dir = p.direction(current_);
    if (auto ground = gameObject().world().physics().raycast(at + Vec3(0, 5, 0), Vec3(0, -1, 0), 15.f, false,
                                                             body_.get()))
        at.y = ground->point.y;
    const engine::Quat facing = glm::angleAxis(std::atan2(dir.x, dir.z), Vec3(0, 1, 0));
    transform().setPositionAndRotation(at + Vec3(0, 0.1f, 0), facing);
    body_->setVelocity(Vec3(0));
    body_->setAngularVelocity(Vec3(0));
}

void RaceDriver::fixedUpdate() {
    CarController* car = car_.get();
    if (!car || !body_) return;
    car->externalInput = true;
    RacePath* p = path.get();
    if (!p || !p->usable()) {
        if (!warned_)
            engine::Log::error("RaceDriver on '" + gameObject().name() +
                               "': no race path with two or more waypoints; holding the car");
        warned_ = true;
        car->throttleInput = 0.f;
        car->brakeInput = 1.f;
        car->steerInput = 0.f;
        return;
    }
    if (p != syncedPath_) {
        syncedPath_ = p;
        resync_ = true;
    }
    const float dt = engine::Time::fixedDeltaTime();
    const Vec3 pos = transform().position();
    const float speed = glm::dot(body_->velocity(), transform().forward());
    // Moved further than it could drive in a step: someone else put the car back (a border or a manual
    // respawn), so find the path again near the last progress rather than keep aiming far ahead.
    if (hasLastPos_ && glm::distance(pos, lastPos_) > 5.f + std::abs(speed) * dt * 3.f) {
        resync_ = true;
        resyncNear_ = true;
    }
    lastPos_ = pos;
    hasLastPos_ = true;
    if (resync_) syncToPath(!resyncNear_);
    advanceProgress(pos);
    updateNoise(dt);

    float slowDown = 1.f;
    const float dodge = avoidance(pos, speed, slowDown);
    targetSpeed_ = plannedSpeed(pos, std::abs(speed)) * slowDown;
    if (watchRecovery(dt, speed, targetSpeed_)) return;

    // Pure pursuit toward a point that moves further ahead with speed.
    const float look = std::clamp(7.f + 0.55f * std::abs(speed), 7.f, 40.f);
    const Vec3 aim = lookAheadPoint(pos, look, lane_ + dodge);
    const Vec3 local = transform().inverseTransformDirection(flat(aim - pos));
    const float alpha = std::atan2(local.x, local.z);
    const float wheelAngle = std::atan(2.f * wheelbase_ * std::sin(alpha) / look);
    const float speedFactor = std::clamp(std::abs(speed) * 3.6f / std::max(1.f, car->topSpeedKmh), 0.f, 1.f);
    const float lock = glm::radians(car->maxSteerAngle) * (1.f - 0.65f * speedFactor);
    float steer = std::clamp(wheelAngle / std::max(lock, 1e-3f), -1.f, 1.f);
    if (std::abs(alpha) > kPi * 0.55f) steer = alpha > 0 ? 1.f : -1.f;  // facing away: full lock round

    const float err = targetSpeed_ - speed;
    // Sliding sideways: ease off so the tyres can grip again.
    const float slide = std::abs(glm::dot(body_->velocity(), transform().right()));
    float throttle = 0.f, brake = 0.f;
    if (err > 0.f) {
        throttle = std::clamp(0.3f + 0.3f * err, 0.f, 1.f);
    } else if (err < -1.f) {
        brake = std::clamp(0.4f * (-err), 0.15f, 1.f);
    } else {
        throttle = 0.2f;
    }
    throttle *= levelScale(enemyLevel, 0.6f);  // lower levels also pull away more gently
    if (slide > 2.5f) throttle *= 0.3f;
    car->throttleInput = throttle;
    car->brakeInput = brake;
    car->steerInput = steer;
    car->handbrakeInput = false;
}

}  // namespace vehicle
