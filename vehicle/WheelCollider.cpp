/*
 * Turns ground rays into suspension and tyre forces on the car's body, once per physics step.
 * Enabled wheels sit in a registry keyed by world, from which castAll collects rays for the first
 * wheel that finds its probe out of date. Each fixedUpdate then takes its hit through groundRay,
 * works out the spring load, and feeds that load to the tyre laws. Spin, compression, skid and
 * contact data are left in members, which the pose, rpm and hit getters read between steps.
 */
#include "vehicle/WheelCollider.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "vehicle/TyreModel.h"

namespace vehicle {

using engine::Quat;
using engine::Vec3;

// Slip is taken by magnitude, so the caller has to give the force its direction. The middle branch
// needs asymptoteSlip above extremumSlip, so its division is never by zero. With extremum 0.4/1
// and asymptote 0.8/0.5, a slip of 0.6 gives t = 0.5, s = 0.5 and a value of 0.75 before
// stiffness.
float WheelFrictionCurve::evaluate(float slip) const {
    slip = std::abs(slip);
    float v;
    if (slip <= extremumSlip) {
        v = extremumSlip > 0 ? extremumValue * (slip / extremumSlip) : extremumValue;
    } else if (slip < asymptoteSlip) {
        const float t = (slip - extremumSlip) / (asymptoteSlip - extremumSlip);
        // Smooth fall from the peak to the sliding value.
        const float s = t * t * (3 - 2 * t);
        v = extremumValue + (asymptoteValue - extremumValue) * s;
    } else {
        v = asymptoteValue;
    }
    return std::max(0.f, v * stiffness);
}

void WheelCollider::awake() {
    body_ = getComponentInParent<engine::Rigidbody>();
}

bool WheelCollider::getGroundHit(WheelHit& hit) const {
    // In the air the caller's hit is left untouched, so the return value must be checked first.
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

float WheelCollider::rpm() const {
    return angularVelocity_ * 60.f / (2.f * 3.14159265f);
}

void WheelCollider::getWorldPose(Vec3& position, Quat& rotation) const {
    const engine::Transform& t = transform();
    const Vec3 up = t.up();
    const Vec3 mount = t.transformPoint(center);
    // Compression is a fraction of the travel: at 0.25 with 0.22 m of suspension the wheel hangs
    // 0.165 m below its mount. In the air it hangs at full extension.
    const float travel = grounded_ ? (1.f - compression_) * suspensionDistance : suspensionDistance;
    position = mount - up * travel;
    // The rightmost rotation acts first, so the wheel spins about its own axle and the steer then
    // turns that axle.
    rotation = t.rotation() * glm::angleAxis(glm::radians(steerAngle), engine::kUp) *
               glm::angleAxis(spinAngle_, engine::kRight);
}

namespace {
// The enabled wheels of each world, in the order they were enabled.
std::unordered_map<const engine::World*, std::vector<engine::Ref<WheelCollider>>>& registry() {
    static std::unordered_map<const engine::World*, std::vector<engine::Ref<WheelCollider>>> wheels;
    return wheels;
}
}  // namespace

void WheelCollider::onEnable() {
    auto& list = registry()[&gameObject().world()];
    // Enabling twice must not list the wheel twice, or castAll would cast its ray twice.
    if (std::none_of(list.begin(), list.end(), [&](const auto& w) { return w.get() == this; }))
        list.emplace_back(this);
}

void WheelCollider::onDisable() {
    auto it = registry().find(&gameObject().world());
    if (it == registry().end()) return;
    // Empty references go out along with this wheel, and a world left without wheels loses its
    // entry, so no key outlives its last wheel.
    std::erase_if(it->second, [&](const auto& w) { return !w || w.get() == this; });
    if (it->second.empty()) registry().erase(it);
}

void WheelCollider::castAll(engine::World& world, uint64_t step) {
    auto it = registry().find(&world);
    if (it == registry().end()) return;
    std::erase_if(it->second, [](const auto& w) { return !w; });
    // One batch per car; the cars' batches only read the physics scene, so they may run on any thread.
    struct Car {
        engine::Rigidbody* body;
        std::vector<WheelCollider*> wheels;
        std::vector<engine::PhysicsScene::Ray> rays;
        std::vector<std::optional<engine::RaycastHit>> hits;
    };
    std::vector<Car> cars;
    std::unordered_map<const engine::Rigidbody*, size_t> index;
    for (const auto& ref : it->second) {
        WheelCollider* w = ref.get();
        // A skipped wheel keeps its old probe step, which makes groundRay cast for it alone.
        if (!w || w->isDestroying() || !w->isActiveAndEnabled() || !w->body_ || w->body_->isDestroying())
            continue;
        // The map holds positions in cars rather than pointers, because push_back may move the
        // elements. For the same reason the Car reference is taken only after the push.
        auto [slot, added] = index.try_emplace(w->body_, cars.size());
        if (added) cars.push_back({w->body_, {}, {}, {}});
        Car& car = cars[slot->second];
        const engine::Transform& t = w->transform();
        GroundProbe& p = w->probe_;
        p.step = step;
        // Version, centre and length record what the ray was built from, and groundRay compares
        // them before trusting the result.
        p.version = t.version();
        p.center = w->center;
        p.mount = t.transformPoint(w->center);
        p.down = -t.up();
        p.length = w->suspensionDistance + w->radius;
        car.wheels.push_back(w);
        car.rays.push_back({p.mount, p.down, p.length});
    }
    const engine::PhysicsScene& physics = world.physics();
    physics.parallelQueries(cars.size(), [&](size_t i) {
        Car& car = cars[i];
        // The batch writes through a raw pointer, so the hits need their full size first. Each job
        // touches only its own Car.
        car.hits.resize(car.rays.size());
        physics.raycastBatch(car.rays.data(), car.rays.size(), car.hits.data(), false, car.body);
    });
    // Wheels, rays and hits share one order within a car, so index i pairs them. Probes are
    // written here, after the parallel part.
    for (Car& car : cars)
        for (size_t i = 0; i < car.wheels.size(); ++i) car.wheels[i]->probe_.hit = car.hits[i];
}

std::optional<engine::RaycastHit> WheelCollider::groundRay(Vec3& mount, Vec3& up, float length) {
    engine::World& world = gameObject().world();
    const uint64_t step = world.clock().fixedStepCount;
    // The first wheel to step casts for every car; the others take their ray when nothing moved their car
    // since (a teleport between two wheels' updates), and cast alone otherwise.
    if (probe_.step != step) castAll(world, step);
    const engine::Transform& t = transform();
    // Any mismatch, such as a centre or radius changed since the batch, falls through to a fresh
    // ray from the current pose.
    if (probe_.step == step && probe_.version == t.version() && probe_.center == center &&
        probe_.length == length) {
        mount = probe_.mount;
        up = -probe_.down;
        return probe_.hit;
    }
    up = t.up();
    mount = t.transformPoint(center);
    return world.physics().raycast(mount, -up, length, false, body_);
}

void WheelCollider::fixedUpdate() {
    if (!body_ || body_->isDestroying()) {
        body_ = getComponentInParent<engine::Rigidbody>();
        if (!body_) return;
    }
    const float dt = engine::Time::fixedDeltaTime();
    // The damper speed below divides by dt.
    if (dt <= 0) return;
    const engine::Transform& t = transform();
    Vec3 up, mount;
    const float rayLength = suspensionDistance + radius;
    // Solid disc inertia: 20 kg at 0.36 m gives 1.296 kg·m². The floor keeps the torque divisions
    // finite for a tiny or massless wheel.
    const float inertia = std::max(0.05f, 0.5f * mass * radius * radius);

    const auto hit = groundRay(mount, up, rayLength);
    grounded_ = hit.has_value();
    // Free wheel: drive and brake act on the spin alone.
    auto spinFree = [&] {
        angularVelocity_ += motorTorque / inertia * dt;
        const float brakeStep = brakeTorque / inertia * dt;
        // A brake step larger than the remaining spin stops the wheel instead of reversing it: at
        // 15 rad/s a step of 20 gives 0, not -5.
        if (std::abs(angularVelocity_) <= brakeStep)
            angularVelocity_ = 0;
        else
            angularVelocity_ -= std::copysign(brakeStep, angularVelocity_);
        angularVelocity_ *= 0.995f;
        spinAngle_ = std::fmod(spinAngle_ + angularVelocity_ * dt, 6.2831853f);
    };
    if (!grounded_) {
        compression_ = 0;
        skid_ = 0;
        // A negative length marks "no previous contact", so landing does not produce a false
        // compression speed from an old length.
        lastLength_ = -1;
        hit_ = {};
        spinFree();
        return;
    }

    // The ray starts at the mount and reaches the tread, so the radius comes off. A hit at 0.47 m
    // with radius 0.36 leaves 0.11 m of length, 0.11 m of compression and 3850 N from the default
    // spring.
    const float length = std::max(0.f, hit->distance - radius);  // suspension length now
    const float x = suspensionDistance - length;                 // compression in metres
    compression_ = suspensionDistance > 0 ? std::clamp(x / suspensionDistance, 0.f, 1.f) : 1.f;
    const float compressionSpeed = lastLength_ < 0 ? 0.f : (lastLength_ - length) / dt;
    lastLength_ = length;
    // Fast rebound makes the damper term negative; the clamp lets the suspension push the body but
    // never pull it down.
    const float load = std::max(0.f, spring * x + damper * compressionSpeed);
    const Vec3 normal = hit->normal;
    body_->addForceAtPosition(up * load, hit->point);

    // Tyre frame on the ground plane.
    Vec3 fwd = body_->rotation() * (glm::angleAxis(glm::radians(steerAngle), engine::kUp) * engine::kForward);
    fwd = fwd - normal * glm::dot(fwd, normal);
    // When the heading is almost parallel to the normal, its projection vanishes and could not be
    // normalized.
    if (glm::dot(fwd, fwd) < 1e-8f) fwd = t.forward();
    fwd = glm::normalize(fwd);
    const Vec3 side = glm::normalize(glm::cross(normal, fwd));
    const Vec3 v = body_->pointVelocity(hit->point);
    const float vLong = glm::dot(v, fwd);
    const float vLat = glm::dot(v, side);

    // Integrating the wheel's spin against the slip curve at a 50 Hz step overshoots the peak and spins
    // up without bound, so the tyre laws take the demand directly (see TyreModel).
    const float gravity = glm::length(gameObject().world().physics().gravity());
    const float share = tyre::massShare(body_->mass(), load, gravity);
    tyre::LongitudinalDemand demand;
    // Torque over radius is force at the contact patch: 720 N·m at 0.36 m is 2000 N. The radius
    // must not be zero.
    demand.driveForce = motorTorque / radius;
    demand.brakeForce = brakeTorque / radius;
    demand.vLong = vLong;
    demand.massShare = share;
    demand.dt = dt;
    demand.abs = abs;
    demand.traction = tractionControl;
    const tyre::LongitudinalForce lon = tyre::longitudinal(forwardFriction, load, demand);
    float fx = lon.force;
    const float slipRatio = lon.slip;
    // Spin follows from the tyre result here: zero when locked, road speed when rolling, and
    // beyond road speed in the direction of the force when spinning. The surplus uses the same
    // formula as longSlide below, so keep the two in step.
    if (lon.locked)
        angularVelocity_ = 0.f;
    else if (lon.spinning)
        angularVelocity_ = (vLong + std::copysign(lon.overshoot * 3.f + 1.f, fx)) / radius;
    else
        angularVelocity_ = vLong / radius;

    const float slipAngle = tyre::slipAngle(vLong, vLat);
    float fy = tyre::lateral(sidewaysFriction, load, slipAngle, vLat, share, dt);
    // The tyre cannot give more than its best grip in all directions together; a locked or spinning
    // tyre slides, and a sliding tyre has only its sliding grip.
    const bool sliding = lon.locked || lon.spinning;
    // With the default curves and 3850 N of load, the cap is 3850 N while gripping and 0.75 of
    // that, 2887.5 N, while sliding.
    const float gripMax = sliding ? std::max(forwardFriction.asymptoteValue * forwardFriction.stiffness,
                                             sidewaysFriction.asymptoteValue * sidewaysFriction.stiffness) *
                                        load
                                  : std::max(forwardFriction.extremumValue * forwardFriction.stiffness,
                                             sidewaysFriction.extremumValue * sidewaysFriction.stiffness) *
                                        load;
    tyre::limitToCircle(fx, fy, gripMax);
    const float lateralSlide = std::abs(slipAngle) > sidewaysFriction.extremumSlip ? std::abs(vLat) : 0.f;
    const float longSlide = lon.locked ? std::abs(vLong) : lon.spinning ? lon.overshoot * 3.f + 1.f : 0.f;
    // Both slides are perpendicular speeds, so 3 m/s sideways and 4 m/s along give 5 m/s.
    skid_ = std::sqrt(lateralSlide * lateralSlide + longSlide * longSlide);
    body_->addForceAtPosition(fwd * fx + side * fy, hit->point);

    spinAngle_ = std::fmod(spinAngle_ + angularVelocity_ * dt, 6.2831853f);
    hit_.point = hit->point;
    hit_.normal = normal;
    hit_.forwardDir = fwd;
    hit_.sidewaysDir = side;
    hit_.force = load;
    hit_.forwardSlip = slipRatio;
    // The tangent grows without bound near a right angle; clamping to 1.5 rad keeps the reported
    // slip within about 14.
    hit_.sidewaysSlip = std::tan(std::clamp(slipAngle, -1.5f, 1.5f));
    hit_.collider = hit->collider;
}

}  // namespace vehicle
