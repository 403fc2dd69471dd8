#pragma once
#include <cstdint>
#include <optional>
#include <vector>
#include "engine/base/Math.h"

#include "engine/components/PhysicsScene.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Rigidbody;
class Collider;
class World;
}  // namespace engine

namespace vehicle {

// Tyre force as a function of slip: rises to the extremum, falls to the asymptote, then stays flat;
// the result is scaled by the stiffness.
struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.f;
    float evaluate(float slip) const;
};

struct WheelHit {
    engine::Vec3 point{0};
    engine::Vec3 normal{0, 1, 0};
    engine::Vec3 forwardDir{0, 0, 1};
    engine::Vec3 sidewaysDir{1, 0, 0};
    float force = 0;         // suspension force, N
    float forwardSlip = 0;   // longitudinal slip ratio
    float sidewaysSlip = 0;  // lateral slip, the tangent of the slip angle
    engine::Collider* collider = nullptr;
};

// A raycast wheel on the rigid body above it: a spring-damper suspension along the body's down axis and
// tyre friction from two slip curves. It integrates its own spin, so drive torque, brake torque and
// ground speed decide the longitudinal slip. Simulated every physics step.
class WheelCollider : public engine::Component {
public:
    engine::Vec3 center{0};  // wheel centre at full extension rest, in this object's local space
    float radius = 0.36f;
    float mass = 20.f;
    float suspensionDistance = 0.22f;
    float spring = 35000.f;  // N/m
    float damper = 4000.f;   // N/(m/s)
    float targetPosition = 0.5f;
    WheelFrictionCurve forwardFriction{0.4f, 1.f, 0.8f, 0.5f, 1.f};
    WheelFrictionCurve sidewaysFriction{0.2f, 1.f, 0.5f, 0.75f, 1.f};

    float motorTorque = 0.f;      // N·m, positive drives forward
    float brakeTorque = 0.f;      // N·m, always opposes the spin
    float steerAngle = 0.f;       // degrees about the body's up axis, positive turns right
    bool abs = false;             // the brake holds at the tyre's peak instead of locking the wheel
    float tractionControl = 0.f;  // 0..1: share of the drive beyond the tyre's peak that is cut

    bool isGrounded() const { return grounded_; }
    bool getGroundHit(WheelHit& hit) const;
    float rpm() const;
    float compression() const { return compression_; }  // 0 fully extended .. 1 fully compressed
    // How fast the contact patch slides over the road, m/s (0 while the tyre grips or is in the air).
    float skidSpeed() const { return skid_; }
    // Pose of the visual wheel: suspension travel, steer and spin applied.
    void getWorldPose(engine::Vec3& position, engine::Quat& rotation) const;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void fixedUpdate() override;

private:
    // The ground ray of this step: the first wheel to step casts for every wheel of the world, a batch
    // per car (one broadphase query each), the cars spread over the physics scene's query threads.
    struct GroundProbe {
        uint64_t step = ~uint64_t{0};
        engine::Vec3 mount{0};
        engine::Vec3 down{0};
        float length = 0;
        uint64_t version = 0;  // of this wheel's transform when cast
        engine::Vec3 center{0};
        std::optional<engine::RaycastHit> hit;
    };
    // The wheel's mount, up axis and ground ray this step (the batch's when nothing moved it since).
    std::optional<engine::RaycastHit> groundRay(engine::Vec3& mount, engine::Vec3& up, float length);
    static void castAll(engine::World& world, uint64_t step);

    engine::Rigidbody* body_ = nullptr;
    GroundProbe probe_;

    bool grounded_ = false;
    WheelHit hit_;
    float compression_ = 0.f;
    float skid_ = 0.f;
    float lastLength_ = -1.f;
    float angularVelocity_ = 0.f;  // rad/s
    float spinAngle_ = 0.f;        // rad
};

}  // namespace vehicle
