/*
 * Builds a backend joint from the component's fields, and drives a capsule character that keeps
 * its transform and its backend position in step. The joint registers with the scene in start and
 * is then created by rebuild, which can be called again to apply changed fields. The character is
 * created in awake; its move takes over a transform changed from outside, sweeps the capsule, then
 * writes the reached position back.
 */
#include "engine/components/ConfigurableJoint.h"

#include "engine/base/Log.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/World.h"

namespace engine {
namespace {
phys::JointMotion toPhys(JointMotion m) {
    // Casts by number, so both enums must list their values in the same order.
    return static_cast<phys::JointMotion>(static_cast<int>(m));
}
}  // namespace

void ConfigurableJoint::start() {
    gameObject().world().physics().registerJoint(this);
    rebuild();
}

void ConfigurableJoint::rebuild() {
    auto& w = gameObject().world().physics().backend();
    if (handle_ && w.isValid(handle_)) w.destroyJoint(handle_);
    handle_ = {};
    // A broken joint stays broken: rebuild clears the old handle but creates nothing new.
    if (broken_) return;
    Rigidbody* own = getComponent<Rigidbody>();
    if (!own) {
        Log::error("ConfigurableJoint on " + gameObject().name() + " needs a Rigidbody on the same object");
        return;
    }
    phys::JointDesc d;
    d.a = own->ensureBody();
    if (connectedBody) d.b = connectedBody->ensureBody();
    d.anchor = anchor;
    d.axis = axis;
    d.secondaryAxis = secondaryAxis;
    // One limit serves all three linear axes symmetrically: 0.1 allows -0.1 to 0.1.
    const float l = linearLimit;
    d.linear = {phys::JointAxis{toPhys(xMotion), -l, l}, phys::JointAxis{toPhys(yMotion), -l, l},
                phys::JointAxis{toPhys(zMotion), -l, l}};
    d.angular = {phys::JointAxis{toPhys(angularXMotion), lowAngularXLimit, highAngularXLimit},
                 phys::JointAxis{toPhys(angularYMotion), -angularYLimit, angularYLimit},
                 phys::JointAxis{toPhys(angularZMotion), -angularZLimit, angularZLimit}};
    d.limitSpring = limitSpring;
    d.limitDamper = limitDamper;
    d.breakForce = breakForce;
    d.breakTorque = breakTorque;
    handle_ = w.createJoint(d);
}

void ConfigurableJoint::markBroken() {
    broken_ = true;
    // The handle is dropped without a destroyJoint call.
    handle_ = {};
}

void ConfigurableJoint::onDestroy() {
    auto& scene = gameObject().world().physics();
    // Leaves the scene's list first, so jointFor cannot find a joint that is going away.
    scene.unregisterJoint(this);
    if (handle_ && scene.backend().isValid(handle_)) scene.backend().destroyJoint(handle_);
    handle_ = {};
}

void CharacterController::awake() {
    auto& w = gameObject().world().physics().backend();
    phys::CharacterDesc d;
    d.radius = radius;
    d.height = height;
    d.position = transform().position() + center;
    d.stepOffset = stepOffset;
    d.slopeLimitDeg = slopeLimit;
    d.userData = instanceId();
    handle_ = w.createCharacter(d);
    syncedVersion_ = transform().version();
}

uint32_t CharacterController::move(Vec3 displacement) {
    if (!handle_) return CollisionNone;
    auto& w = gameObject().world().physics().backend();
    // A differing version means something other than move changed the transform, so the capsule is
    // placed there before it sweeps.
    if (transform().version() != syncedVersion_)
        w.setCharacterPosition(handle_, transform().position() + center);
    const Vec3 before = w.characterPosition(handle_);
    const phys::CharacterMoveFlags f = w.move(handle_, displacement);
    const Vec3 after = w.characterPosition(handle_);
    transform().setPosition(after - center);
    // Taken after setPosition, so the next call does not mistake this write for an outside change.
    syncedVersion_ = transform().version();
    const float dt = Time::deltaTime();
    // Comes from the distance really covered, so a blocked move reports less than was asked for.
    velocity_ = dt > 0 ? (after - before) / dt : Vec3(0);
    grounded_ = f.grounded;
    uint32_t flags = CollisionNone;
    if (f.sides) flags |= CollisionSides;
    if (f.above) flags |= CollisionAbove;
    if (f.grounded) flags |= CollisionBelow;
    return flags;
}

bool CharacterController::simpleMove(Vec3 speed) {
    const float dt = Time::deltaTime();
    const float g = -gameObject().world().physics().gravity().y;
    // In the air with gravity -9.81 and dt 0.02, fall speed grows by 0.196 per call; on the ground
    // it restarts at 0.
    fallSpeed_ = grounded_ ? 0.f : fallSpeed_ + g * dt;
    // A small constant push down keeps the capsule on the ground over bumps.
    const Vec3 d{speed.x * dt, -(fallSpeed_ + 1.f) * dt, speed.z * dt};
    move(d);
    return grounded_;
}

void CharacterController::onDestroy() {
    auto& w = gameObject().world().physics().backend();
    if (handle_ && w.isValid(handle_)) w.destroyCharacter(handle_);
    handle_ = {};
}

}  // namespace engine
