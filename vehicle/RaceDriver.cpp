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
        float grip = 0.f;
        int n = 0;
        for (const auto& w : car_->wheels) {
            if (!w.collider) continue;
            const WheelFrictionCurve& f = w.collider->sidewaysFriction;
            grip += f.stiffness * f.extremumValue;
            ++n;
        }
        if (n) tyreGrip_ = std::clamp(grip / static_cast<float>(n), 0.3f, 3.f);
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
    triesLeft_ = backOutTries;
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
    const float grip = cornerGrip * tyreGrip_ * levelScale(enemyLevel, 0.7f);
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
        // Off the line the car takes the bend wider or tighter: on the outside of a left-hander when right
        // of the line.
        const float outside = glm::dot(out, rightOf(in)) < 0.f ? 1.f : -1.f;
        const float radius = std::max(4.f, leg / std::tan(std::min(turn, 3.f) * 0.5f) + outside * offset_);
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

float RaceDriver::curvatureAt(size_t j) const {
    const RacePath& p = *path;
    if (!p.closed && (j == 0 || p.next(j) == j)) return 0.f;
    const Vec3 in = p.direction(p.previous(j)), out = p.direction(j);
    const float turn = std::atan2(glm::dot(out, rightOf(in)), glm::dot(out, in));
    return turn / std::max(1.f, 0.5f * (p.segmentLength(p.previous(j)) + p.segmentLength(j)));
}

RaceDriver::LineState RaceDriver::lineState(Vec3 pos, float preview) const {
    const RacePath& p = *path;
    const size_t i = current_, j = p.next(i);
    const float len = std::max(p.segmentLength(i), 1e-3f);
    const float t = std::clamp(p.segmentParameter(i, pos), 0.f, 1.f);
    const float ki = curvatureAt(i), kj = curvatureAt(j);
    const float k = glm::mix(ki, kj, t);
    const Vec3 dir = p.direction(i), right = rightOf(dir);
    // The waypoints sit on a smooth curve the chords between them cut inside of. Steer for that curve
    // moved in by half the bulge: as far outside the chord mid-segment as inside it at the waypoints,
    // so the car never strays from the tarmac (laid along the chords) by more than that.
    const float bulge = k * len * len / 8.f;
    const float curve = -bulge * (4.f * t * (1.f - t) - 0.5f);
    const float slope = -k * len * (1.f - 2.f * t) * 0.5f;
    LineState out;
    out.error = glm::dot(flat(pos - p.point(i)), right) - curve - offset_;
    out.tangent = glm::normalize(dir + right * slope);
    // Curvature a little ahead (on this segment or the next: previews are shorter than a segment),
    // bent by the offset: tighter on the inside of a bend, wider outside.
    const float at = t * len + preview;
    float ka;
    if (at <= len || j == i) {
        ka = glm::mix(ki, kj, std::min(at / len, 1.f));
    } else {
        const float next = std::max(p.segmentLength(j), 1e-3f);
        ka = glm::mix(kj, curvatureAt(p.next(j)), std::min((at - len) / next, 1.f));
    }
    out.curvature = ka / std::max(0.3f, 1.f - ka * offset_);
    return out;
}

float RaceDriver::steerFor(Vec3 pos, float speed, float look, float dt) {
    CarController& car = *car_;
    const float speedFactor = std::clamp(std::abs(speed) * 3.6f / std::max(1.f, car.topSpeedKmh), 0.f, 1.f);
    const float lock = std::max(glm::radians(car.maxSteerAngle) * (1.f - 0.65f * speedFactor), 1e-3f);
    // Pure pursuit toward a point that moves further ahead with speed: how it finds the line from far off
    // it or facing the wrong way.
    const Vec3 aim = lookAheadPoint(pos, look, offset_);
    const Vec3 local = transform().inverseTransformDirection(flat(aim - pos));
    const float alpha = std::atan2(local.x, local.z);
    if (std::abs(alpha) > kPi * 0.55f) return alpha > 0 ? 1.f : -1.f;  // facing away: full lock round
    float curvature = 2.f * std::sin(alpha) / look;

    const float v = std::max(std::abs(speed), 3.f);
    const Vec3 vel = flat(body_->velocity());
    const float vl = glm::length(vel);
    const Vec3 course = vl > 1.f ? vel / vl : flat(transform().forward());
    // The wheels take a moment to turn and the car to answer: the line's bend a short way on.
    const LineState line = lineState(pos, 0.3f * v);
    const float across = glm::dot(course, rightOf(line.tangent));
    const bool tracking = std::abs(line.error) < 4.f && glm::dot(course, line.tangent) > 0.7f && speed > 2.f;
    if (tracking) {
        // On the line: its curvature fed forward, and the lateral error and its rate brought back like a
        // damped spring whose stiffness falls with speed (no grip to spare for quick corrections).
        const float w = std::clamp(v / (6.f + 0.35f * v), 0.5f, 2.2f);
        constexpr float kDamping = 0.9f;
        curvature = line.curvature - (2.f * kDamping * w * v * across + w * w * line.error) / (v * v);
    }
    const float wanted = std::atan(wheelbase_ * curvature);
    // The tyres slip, so the same wheel angle turns the car less at the grip limit: learn the missing
    // angle from the yaw rate the car really has against the one asked for.
    const float yawRate = glm::dot(body_->angularVelocity(), transform().up());
    const float missing = curvature * v - yawRate;
    if (tracking && std::abs(wanted + steerTrim_) < lock)
        steerTrim_ = std::clamp(steerTrim_ + 2.f * missing * dt, -0.2f, 0.2f);
    else
        steerTrim_ *= std::max(0.f, 1.f - 2.f * dt);
    const float angle = wanted + steerTrim_ + (tracking ? 0.05f * missing : 0.f);
    return std::clamp(angle / lock, -1.f, 1.f);
}

size_t RaceDriver::scanCars(Vec3 pos, float window, float& ownLateral) {
    const RacePath& p = *path;
    // The stretch of line from one segment back to `window` ahead: each segment's start, direction and
    // length, and the distance of its start from this car along the line.
    struct Stretch {
        Vec3 start, dir;
        float length, from;
    };
    constexpr size_t kMaxStretch = 40;
    std::array<Stretch, kMaxStretch> stretch;
    size_t segments = 0;
    auto add = [&](size_t i, float from) {
        const Vec3 a = flat(p.point(i)), b = flat(p.point(p.next(i)));
        const float len = glm::length(b - a);
        stretch[segments++] = {a, len > 1e-4f ? (b - a) / len : Vec3(0, 0, 1), len, from};
        return len;
    };
    const float t0 = p.segmentParameter(current_, pos);
    const float here = p.segmentLength(current_);
    ownLateral = glm::dot(flat(pos - p.point(current_)), rightOf(p.direction(current_)));
    if (p.closed || current_ > 0) {
        const size_t back = p.previous(current_);
        add(back, -t0 * here - p.segmentLength(back));
    }
    float from = -t0 * here;
    for (size_t i = current_; segments < kMaxStretch && from < window; i = p.next(i)) {
        from += add(i, from);
        if (!p.closed && p.next(i) == i) break;
    }

    const GameController* registry = GameController::Instance.get();
    if (!registry) return 0;
    const float reach2 = (window + 10.f) * (window + 10.f);
    size_t count = 0;
    for (const auto& ref : registry->cars) {
        const CarController* other = ref.get();
        if (!other || other == car_.get()) continue;
        const Vec3 at = flat(other->transform().position());
        const Vec3 rel = at - flat(pos);
        if (glm::dot(rel, rel) > reach2 || !other->gameObject().activeInHierarchy()) continue;
        float best = 1e30f, along = 0.f, lateral = 0.f;
        Vec3 dir{0, 0, 1};
        for (size_t k = 0; k < segments; ++k) {
            const Stretch& st = stretch[k];
            const float u = std::clamp(glm::dot(at - st.start, st.dir), 0.f, st.length);
            const Vec3 off = at - (st.start + st.dir * u);
            const float d2 = glm::dot(off, off);
            if (d2 < best) {
                best = d2;
                dir = st.dir;
                along = st.from + u;
                lateral = glm::dot(off, rightOf(dir));
            }
        }
        // Beside another part of the track, or out on the grass: not in the way.
        if (std::abs(lateral) > p.halfWidth + 4.f || along > window) continue;
        const Vec3 heading = flat(other->transform().forward());
        const float hl = glm::length(heading);
        const float c = hl > 1e-3f ? std::abs(glm::dot(heading / hl, dir)) : 1.f;
        const float s = std::sqrt(std::max(0.f, 1.f - c * c));
        const float halfL = other->bodyLength * 0.5f, halfW = other->bodyWidth * 0.5f;
        const engine::Rigidbody* rb = other->rigidbody();
        seen_[count++] = {along, lateral, c * halfL + s * halfW, s * halfL + c * halfW,
                          rb ? glm::dot(rb->velocity(), dir) : 0.f};
        if (count == kMaxSeen) break;
    }
    return count;
}

void RaceDriver::planAroundCars(Vec3 pos, float speed, float look, float dt, float& speedCap) {
    const RacePath& p = *path;
    const float decel = brakeDecel * levelScale(enemyLevel, 0.6f);
    const float v = std::max(speed, 0.f);
    // Far enough to brake from this speed with room to move across first.
    const float window = std::min(160.f, v * v / (2.f * decel) + look + 25.f);
    float own = 0.f;
    const size_t count = scanCars(pos, window, own);

    const float myHalfW = car_->bodyWidth * 0.5f, myHalfL = car_->bodyLength * 0.5f;
    const float limit = std::max(0.f, p.halfWidth - myHalfW - 0.8f);
    const float margin = 0.5f + 0.012f * v;
    const float free = std::clamp(lane_, -limit, limit);

    // Each car in the way closes a band across the track to this car's centre: beside it now, or ahead
    // and being caught up (a car pulling away is no concern).
    struct Band {
        float lo, hi, gap, speed;
    };
    std::array<Band, kMaxSeen> bands{};
    size_t n = 0;
    for (size_t k = 0; k < count; ++k) {
        const Seen& o = seen_[k];
        const float gap = o.along - o.halfAlong - myHalfL;
        if (o.along + o.halfAlong + myHalfL < -1.f) continue;  // passed
        const bool beside = gap < 0.f;
        if (!beside && o.along < 0.f) continue;  // coming from behind: its driver's business
        if (!beside && speed - o.speed < 0.5f && gap > 6.f) continue;
        // A standing car (a wreck, a stalled car) gets a wider berth: nobody knows what it does next.
        const float wide = o.halfAcross + myHalfW + margin + (std::abs(o.speed) < 1.f ? 0.4f : 0.f);
        bands[n++] = {o.lateral - wide, o.lateral + wide, gap, o.speed};
    }
    auto clear = [&](float x) {
        if (x < -limit - 1e-3f || x > limit + 1e-3f) return false;
        for (size_t k = 0; k < n; ++k) {
            const Band& b = bands[k];
            if (x > b.lo && x < b.hi) return false;
            // Never across a car beside or just ahead and to one side: only away from it.
            const bool aside = own <= b.lo || own >= b.hi;
            if (aside && b.gap < 2.f && (x - 0.5f * (b.lo + b.hi)) * (own - 0.5f * (b.lo + b.hi)) < 0.f)
                return false;
        }
        return true;
    };
    // The clear offset nearest to where the car is, its drift and its last choice (so it keeps a side).
    float goal = free;
    bool room = true;
    if (!clear(free)) {
        float bestCost = 1e30f;
        room = false;
        // `away` points from the car being passed into the gap: a gap too narrow to drift in costs extra.
        auto consider = [&](float x, float away) {
            if (!clear(x)) return;
            const float cost = std::abs(x - own) + 0.5f * std::abs(x - free) + std::abs(x - offsetGoal_) +
                               (clear(x + away) ? 0.f : 2.f);
            if (cost < bestCost) bestCost = cost, goal = x, room = true;
        };
        consider(-limit, 1.f);
        consider(limit, -1.f);
        for (size_t k = 0; k < n; ++k) {
            consider(bands[k].lo - 0.05f, -1.f);
            consider(bands[k].hi + 0.05f, 1.f);
        }
        if (!room) goal = std::clamp(own, -limit, limit);  // nowhere to go: hold the line it has
    }
    passing_ = room && goal != free;
    offsetGoal_ = goal;
    // Quick out to pass, gently back to the line.
    const float rate = (passing_ ? 2.5f : 1.2f) + 0.08f * v;
    offset_ += std::clamp(offsetGoal_ - offset_, -rate * dt, rate * dt);

    // For each car ahead still across this car's path: arrive no faster than leaves room to move out
    // of its way, or, with nowhere to go, to stop short of it.
    speedCap = 1e30f;
    blocked_ = false;
    tooClose_ = false;
    for (size_t k = 0; k < n; ++k) {
        const Band& b = bands[k];
        if (b.gap < -0.5f) continue;
        const float trim = 0.5f * margin;
        if (own <= b.lo + trim || own >= b.hi - trim) continue;
        const bool around = room && (goal <= b.lo + trim || goal >= b.hi - trim);
        const float across = goal >= b.hi - trim ? b.hi - trim - own : own - b.lo - trim;
        // Stopping short of it always works; going round, it may close in as fast as still leaves the
        // time to move out of its way.
        float cap = std::max(b.speed, 0.f) + std::sqrt(2.f * 0.85f * decel * std::max(0.f, b.gap - 2.f));
        if (around) {
            const float sideways = std::clamp(0.12f * v, 1.5f, 4.5f);  // m/s across the track
            cap = std::max(cap, std::max(b.speed, 0.f) + std::max(0.f, b.gap - 1.f) * sideways / across);
        }
        // Creep round at walking pace rather than stand still beside room to pass; nose up to a standing
        // car, too close to steer round it, back off first.
        const bool steerRoom = b.gap > 2.5f * across + 1.f;
        if (around && steerRoom) cap = std::max(cap, 2.5f);
        if (around && !steerRoom && b.speed < 0.5f) {
            tooClose_ = true;
            cap = std::min(cap, b.gap > 0.8f ? 1.f : 0.f);
        }
        if (!around) blocked_ = true;
        speedCap = std::min(speedCap, cap);
    }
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
    flippedTime_ = transform().up().y < 0.3f ? flippedTime_ + dt : 0.f;
    if (flippedTime_ >= flippedSeconds) {
        recover();
        return true;
    }
    if (reverseTime_ > 0.f) return false;
    const bool shouldMove = car_->canControl && (target > 3.f || tooClose_);
    stuckTime_ = shouldMove && std::abs(speed) < 1.f ? stuckTime_ + dt : 0.f;
    if (speed > 6.f) triesLeft_ = backOutTries;  // got going again
    if (stuckTime_ < pinnedSeconds) return false;
    stuckTime_ = 0.f;
    if (triesLeft_ <= 0) {
        recover();
        triesLeft_ = backOutTries;
        return true;
    }
    // Back out with the wheels turned so the nose swings toward the line.
    --triesLeft_;
    ++backOuts_;
    reverseTime_ = reverseSeconds;
    reverseFrom_ = transform().position();
    const Vec3 local = transform().inverseTransformDirection(
        flat(lookAheadPoint(transform().position(), 10.f, offsetGoal_) - transform().position()));
    reverseSteer_ = local.x >= 0.f ? -1.f : 1.f;
    return false;
}

void RaceDriver::recover() {
    ++recoveries_;
    stuckTime_ = 0.f;
    flippedTime_ = 0.f;
    reverseTime_ = 0.f;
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

    const float look = std::clamp(7.f + 0.55f * std::abs(speed), 7.f, 40.f);
    float carCap = 1e30f;
    planAroundCars(pos, speed, look, dt, carCap);
    targetSpeed_ = std::min(plannedSpeed(pos, std::abs(speed)), carCap);
    if (watchRecovery(dt, speed, targetSpeed_)) return;
    if (reverseTime_ > 0.f) {
        reverseTime_ -= dt;
        // A car length and a half back leaves room to steer round; no further.
        if (glm::length(flat(pos - reverseFrom_)) > 6.f) reverseTime_ = 0.f;
        car->throttleInput = -0.7f;
        car->brakeInput = 0.f;
        car->steerInput = reverseSteer_;
        car->handbrakeInput = false;
        return;
    }

    const float steer = steerFor(pos, speed, look, dt);

    const float err = targetSpeed_ - speed;
    // Sliding sideways: ease off so the tyres can grip again.
    const float slide = std::abs(glm::dot(body_->velocity(), transform().right()));
    float throttle = 0.f, brake = 0.f;
    if (targetSpeed_ < 0.5f) {
        brake = std::abs(speed) > 0.5f ? std::clamp(0.4f * std::abs(speed), 0.3f, 1.f) : 1.f;  // hold
    } else if (err > 0.f) {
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
