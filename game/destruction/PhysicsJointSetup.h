#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class ConfigurableJoint;
class Rigidbody;
}  // namespace engine

// A loose part (a sign, a fence board, a lamp head) held in place by a joint that a hard enough blow
// tears: its body and joint are made when it wakes, the joint gives at `mass` × 300, and a part torn
// within 5 m of the player's car is worth ⌊`mass` × 0.125⌋ + 10 raw chaos points.
class PhysicsJointSetup : public engine::Component {
public:
    float mass = 100.f;
    float angleLimit = 0.f;  // 0: rotation locked; otherwise the part may swing
    engine::Ref<engine::ConfigurableJoint> joint;
    engine::Ref<engine::Rigidbody> rb;

    static constexpr float kBreakPerMass = 300.f;

    // Raw chaos points of a torn part of that mass.
    static int tornPoints(float mass);

    void awake() override;
    void onJointBreak(float breakForce) override;
};
