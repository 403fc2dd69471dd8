#include "vehicle/WheelCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace vehicle {

using engine::Quat;
using engine::Vec3;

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
    const float travel = grounded_ ? (1.f - compression_) * suspensionDistance : suspensionDistance;
    position = mount - up * travel;
    rotation = t.rotation() * glm::angleAxis(glm::radians(steerAngle), engine::kUp) *
               glm::angleAxis(spinAngle_, engine::kRight);
}

void WheelCollider::fixedUpdate() {
    if (!body_ || body_->isDestroying()) {
        body_ = getComponentInParent<engine::Rigidbody>();
        if (!body_) return;
    }
    const float dt = engine::Time::fixedDeltaTime();
    if (dt <= 0) return;
    const engine::Transform& t = transform();
    const Vec3 up = t.up();
    const Vec3 mount = t.transformPoint(center);
    const float rayLength = suspensionDistance + radius;
    const float inertia = std::max(0.05f, 0.5f * mass * radius * radius);

    auto hit = gameObject().world().physics().raycast(mount, -up, rayLength, false, body_);
    grounded_ = hit.has_value();
    // Free wheel: drive and brake act on the spin alone.
    auto spinFree = [&] {
        angularVelocity_ += motorTorque / inertia * dt;
        const float brakeStep = brakeTorque / inertia * dt;
        if (std::abs(angularVelocity_) <= brakeStep)
            angularVelocity_ = 0;
        else
            angularVelocity_ -= std::copysign(brakeStep, angularVelocity_);
        angularVelocity_ *= 0.995f;
        spinAngle_ = std::fmod(spinAngle_ + angularVelocity_ * dt, 6.2831853f);
    };
    if (!grounded_) {
        compression_ = 0;
        lastLength_ = -1;
        hit_ = {};
        spinFree();
        return;
    }

    const float length = std::max(0.f, hit->distance - radius);  // suspension length now
    const float x = suspensionDistance - length;                 // compression in metres
    compression_ = suspensionDistance > 0 ? std::clamp(x / suspensionDistance, 0.f, 1.f) : 1.f;
    const float compressionSpeed = lastLength_ < 0 ? 0.f : (lastLength_ - length) / dt;
    lastLength_ = length;
    const float load = std::max(0.f, spring * x + damper * compressionSpeed);
    const Vec3 normal = hit->normal;
    body_->addForceAtPosition(up * load, hit->point);

    // Tyre frame on the ground plane.
    Vec3 fwd = body_->rotation() * (glm::angleAxis(glm::radians(steerAngle), engine::kUp) * engine::kForward);
    fwd = fwd - normal * glm::dot(fwd, normal);
    if (glm::dot(fwd, fwd) < 1e-8f) fwd = t.forward();
    fwd = glm::normalize(fwd);
    const Vec3 side = glm::normalize(glm::cross(normal, fwd));
    const Vec3 v = body_->pointVelocity(hit->point);
    const float vLong = glm::dot(v, fwd);
    const float vLat = glm::dot(v, side);

    // Longitudinal grip: the tyre passes the drive and brake demand to the road up to its peak grip
    // and slides beyond it, down the curve toward the asymptote. (Integrating the wheel's spin against
    // the slip curve at a 50 Hz step overshoots the peak and spins up without bound.)
    const float massShareLong =
        body_->mass() * std::clamp(load / std::max(1.f, body_->mass() * 9.81f), 0.f, 1.f);
    const float driveForce = motorTorque / radius;
    const float brakeMax = brakeTorque / radius;
    // Braking stops the wheel's ground speed but never pushes it backwards.
    const float brakeForce = -std::copysign(std::min(brakeMax, std::abs(vLong) * massShareLong / dt), vLong);
    const float demand = driveForce + brakeForce;
    const float peak = forwardFriction.extremumValue * forwardFriction.stiffness * load;
    float fx;
    float slipRatio;
    if (std::abs(demand) <= peak || peak <= 0.f) {
        fx = peak > 0.f ? demand : 0.f;
        slipRatio =
            peak > 0.f ? std::copysign(std::abs(demand) / peak * forwardFriction.extremumSlip, demand) : 0.f;
        angularVelocity_ = vLong / radius;
    } else {
        const float over = (std::abs(demand) - peak) / peak;
        const float slip = forwardFriction.extremumSlip +
                           over * (forwardFriction.asymptoteSlip - forwardFriction.extremumSlip);
        fx = std::copysign(forwardFriction.evaluate(slip) * load, demand);
        slipRatio = std::copysign(slip, demand);
        // Locked under braking, spinning under power.
        const bool braking = std::abs(brakeForce) > std::abs(driveForce);
        angularVelocity_ = braking ? 0.f : (vLong + std::copysign(over * 3.f + 1.f, demand)) / radius;
    }

    const float slipAngle = std::atan2(vLat, std::max(std::abs(vLong), 0.5f));
    float fy = -std::copysign(sidewaysFriction.evaluate(slipAngle), vLat) * load;
    // Do not overshoot past zero lateral speed in one step: cap by the share of mass this wheel carries.
    const float massShare = body_->mass() * std::clamp(load / std::max(1.f, body_->mass() * 9.81f), 0.f, 1.f);
    const float fyCap = std::abs(vLat) * massShare / dt;
    fy = std::clamp(fy, -fyCap, fyCap);

    // Friction circle: the tyre cannot give more than its best grip in all directions together.
    const float gripMax = std::max(forwardFriction.extremumValue * forwardFriction.stiffness,
                                   sidewaysFriction.extremumValue * sidewaysFriction.stiffness) *
                          load;
    const float total = std::sqrt(fx * fx + fy * fy);
    if (total > gripMax && total > 0) {
        fx *= gripMax / total;
        fy *= gripMax / total;
    }
    body_->addForceAtPosition(fwd * fx + side * fy, hit->point);

    spinAngle_ = std::fmod(spinAngle_ + angularVelocity_ * dt, 6.2831853f);
    hit_.point = hit->point;
    hit_.normal = normal;
    hit_.forwardDir = fwd;
    hit_.sidewaysDir = side;
    hit_.force = load;
    hit_.forwardSlip = slipRatio;
    hit_.sidewaysSlip = std::tan(std::clamp(slipAngle, -1.5f, 1.5f));
    hit_.collider = hit->collider;
}

}  // namespace vehicle
