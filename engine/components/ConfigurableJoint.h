#pragma once
#include <cstdint>
#include <limits>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/physics/Ids.h"

namespace engine {

class Rigidbody;

enum class JointMotion { Locked, Limited, Free };

// Joins this object's body to `connectedBody` (or to the world) with per-axis locked, limited or free
// motion. Limits can be soft (spring, damper); a joint whose force or torque passes its break threshold
// is removed and its object gets onJointBreak.
class ConfigurableJoint : public Component {
public:
    Ref<Rigidbody> connectedBody;
    Vec3 anchor{0};      // in this object's local space
    Vec3 axis{1, 0, 0};  // primary axis, local
    Vec3 secondaryAxis{0, 1, 0};
    JointMotion xMotion = JointMotion::Free, yMotion = JointMotion::Free, zMotion = JointMotion::Free;
    JointMotion angularXMotion = JointMotion::Free, angularYMotion = JointMotion::Free,
                angularZMotion = JointMotion::Free;
    float linearLimit = 0.f;                                   // metres, for every limited linear axis
    float lowAngularXLimit = -45.f, highAngularXLimit = 45.f;  // degrees
    float angularYLimit = 45.f, angularZLimit = 45.f;
    float limitSpring = 0.f, limitDamper = 0.f;
    float breakForce = std::numeric_limits<float>::infinity();
    float breakTorque = std::numeric_limits<float>::infinity();

    bool broken() const { return broken_; }
    phys::JointId jointHandle() const { return handle_; }
    void rebuild();
    void markBroken();

    void start() override;
    void onDestroy() override;

private:
    phys::JointId handle_;
    bool broken_ = false;
};

enum CollisionFlags : uint32_t {
    CollisionNone = 0,
    CollisionSides = 1,
    CollisionAbove = 2,
    CollisionBelow = 4
};

// A capsule that walks: moves collide and slide against solid geometry; the caller adds gravity, or
// uses simpleMove which does.
class CharacterController : public Component {
public:
    float radius = 0.4f;
    float height = 1.8f;
    Vec3 center{0, 0.9f, 0};
    float stepOffset = 0.3f;
    float slopeLimit = 45.f;

    uint32_t move(Vec3 displacement);
    // Moves at `speed` (metres per second, horizontal) under gravity; true when grounded.
    bool simpleMove(Vec3 speed);
    bool isGrounded() const { return grounded_; }
    Vec3 velocity() const { return velocity_; }

    void awake() override;
    void onDestroy() override;

private:
    phys::CharacterId handle_;
    uint64_t syncedVersion_ = 0;
    bool grounded_ = false;
    Vec3 velocity_{0};
    float fallSpeed_ = 0.f;
};

}  // namespace engine
