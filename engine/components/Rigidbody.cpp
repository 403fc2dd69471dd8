/*
 * Ties a component to a body in the physics backend. The settings are kept here as well, so they
 * can be set before the body exists and are used when ensureBody creates it; calls that need a
 * live body do nothing or return a fallback without one. Poses cross in both directions, and
 * syncedVersion_ holds the transform version both sides last agreed on, which tells a move by game
 * code from one written by physics. While frozen_ is set, neither direction runs.
 */
#include "engine/components/Rigidbody.h"

#include <algorithm>

#include "engine/components/Collider.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/World.h"

namespace engine {
namespace {
phys::World& backend(const Component& c) {
    return c.gameObject().world().physics().backend();
}
phys::ForceMode toPhys(ForceMode m) {
    // Converts by number, so both enums must list their modes in the same order.
    return static_cast<phys::ForceMode>(static_cast<int>(m));
}
}  // namespace

void Rigidbody::awake() {
    gameObject().world().physics().registerBody(this);
    ensureBody();
}

phys::BodyId Rigidbody::ensureBody() {
    // Safe to call again: an existing body is returned unchanged.
    if (handle_) return handle_;
    auto& w = backend(*this);
    phys::BodyDesc d;
    d.type = kinematic_ ? phys::BodyType::Kinematic : phys::BodyType::Dynamic;
    d.mass = mass_;
    d.drag = drag_;
    d.angularDrag = angularDrag_;
    d.useGravity = useGravity_;
    d.interpolate = interpolate;
    d.position = transform().position();
    d.rotation = transform().rotation();
    // A zero centre of mass counts as not set and leaves the description's default in place.
    if (centerOfMass_ != Vec3(0)) d.centerOfMass = centerOfMass_;
    d.userData = instanceId();
    handle_ = w.createBody(d);
    // The body was just created at this pose, so the next syncFromTransform must not take it for a
    // move.
    syncedVersion_ = transform().version();
    // Colliders below that woke before this body (as static geometry) move onto it.
    for (Collider* c : gameObject().getComponentsInChildren<Collider>(true))
        if (c->attachedRigidbody() == this && c->body_ != this) c->attach();
    return handle_;
}

void Rigidbody::onEnable() {
    // Only an enable that follows onDisable has work to do; on the first one the body is already
    // set up by awake.
    if (!frozen_ || !handle_) return;
    frozen_ = false;
    backend(*this).setKinematic(handle_, kinematic_);
    // Picks up moves made while the object was inactive. frozen_ has to be cleared first, or this
    // call would return early.
    syncFromTransform();
}

void Rigidbody::onDisable() {
    if (!handle_ || isDestroying()) return;
    // An inactive body stays in the world but neither moves nor is moved.
    frozen_ = true;
    auto& w = backend(*this);
    // The velocities are dropped, not saved, so a body enabled again starts from rest. kinematic_
    // is left alone because onEnable restores the mode from it.
    w.setVelocity(handle_, Vec3(0));
    w.setAngularVelocity(handle_, Vec3(0));
    w.setKinematic(handle_, true);
}

void Rigidbody::onDestroy() {
    auto& scene = gameObject().world().physics();
    scene.unregisterBody(this);
    if (!handle_) return;
    // Colliders are unlinked first and attached again only once the body is gone and handle_ is
    // empty, so none is left pointing at this component. Those being destroyed themselves are not
    // attached again.
    std::vector<Collider*> orphans;
    for (Collider* c : gameObject().getComponentsInChildren<Collider>(true))
        if (c->body_ == this) {
            c->shape_ = {};
            c->body_ = nullptr;
            if (!c->isDestroying()) orphans.push_back(c);
        }
    scene.backend().destroyBody(handle_);
    handle_ = {};
    // Colliders that outlive their body become static geometry.
    for (Collider* c : orphans) c->attach();
}

void Rigidbody::syncFromTransform() {
    if (!handle_ || frozen_) return;
    const uint64_t v = transform().version();
    // An equal version means that nobody moved the transform since the last sync, or that physics
    // moved it.
    if (v == syncedVersion_) return;
    syncedVersion_ = v;
    auto& w = backend(*this);
    // A kinematic body travels to the new pose during the step, while a dynamic one is placed
    // there directly.
    if (kinematic_) {
        w.movePosition(handle_, transform().position());
        w.moveRotation(handle_, transform().rotation());
    } else {
        w.setPose(handle_, transform().position(), transform().rotation());
    }
}

void Rigidbody::syncToTransform() {
    // A kinematic body follows its transform, so its pose is not written back.
    if (!handle_ || frozen_ || kinematic_) return;
    auto& w = backend(*this);
    if (w.isSleeping(handle_)) return;
    const phys::Pose p = w.pose(handle_);
    transform().setPositionAndRotation(p.position, p.rotation);
    // Marks this write as coming from physics. Without it the next syncFromTransform would see a
    // new version and teleport the body.
    syncedVersion_ = transform().version();
}

void Rigidbody::setMass(float m) {
    mass_ = m;
    if (handle_) backend(*this).setMass(handle_, m);
}
void Rigidbody::setDrag(float d) {
    drag_ = d;
    if (handle_) backend(*this).setDrag(handle_, d);
}
void Rigidbody::setAngularDrag(float d) {
    angularDrag_ = d;
    if (handle_) backend(*this).setAngularDrag(handle_, d);
}
void Rigidbody::setUseGravity(bool g) {
    useGravity_ = g;
    if (handle_) backend(*this).setUseGravity(handle_, g);
}
void Rigidbody::setKinematic(bool k) {
    kinematic_ = k;
    // While frozen the backend body has to stay kinematic; the new value is kept and onEnable
    // applies it.
    if (handle_ && !frozen_) backend(*this).setKinematic(handle_, k);
}
void Rigidbody::setCenterOfMass(Vec3 local) {
    centerOfMass_ = local;
    if (!handle_) return;
    // The backend takes the centre of mass at creation; rebuild the body around the new one.
    auto& scene = gameObject().world().physics();
    // The velocities live in the backend body, so they are read before it is destroyed. Clearing
    // body_ below matters too: ensureBody attaches only colliders that are not already linked to
    // this body.
    const Vec3 v = velocity(), w = angularVelocity();
    for (Collider* c : gameObject().getComponentsInChildren<Collider>(true))
        if (c->body_ == this) {
            c->shape_ = {};
            c->body_ = nullptr;
        }
    scene.backend().destroyBody(handle_);
    handle_ = {};
    ensureBody();
    setVelocity(v);
    setAngularVelocity(w);
}

Vec3 Rigidbody::velocity() const {
    return handle_ ? backend(*this).velocity(handle_) : Vec3(0);
}
void Rigidbody::setVelocity(Vec3 v) {
    if (handle_) backend(*this).setVelocity(handle_, v);
}
Vec3 Rigidbody::angularVelocity() const {
    return handle_ ? backend(*this).angularVelocity(handle_) : Vec3(0);
}
void Rigidbody::setAngularVelocity(Vec3 w) {
    if (handle_) backend(*this).setAngularVelocity(handle_, w);
}
Vec3 Rigidbody::pointVelocity(Vec3 p) const {
    if (!handle_) return Vec3(0);
    auto& w = backend(*this);
    // Linear velocity plus spin times the arm from the centre of mass. A body turning at (0, 0, 2)
    // without other motion gives (0, 2, 0) at a point one unit along +x.
    return w.velocity(handle_) + glm::cross(w.angularVelocity(handle_), p - w.worldCenterOfMass(handle_));
}

Vec3 Rigidbody::position() const {
    return handle_ ? backend(*this).pose(handle_).position : transform().position();
}
Quat Rigidbody::rotation() const {
    return handle_ ? backend(*this).pose(handle_).rotation : transform().rotation();
}
void Rigidbody::setPosition(Vec3 p) {
    // The transform version does not change here, so the next syncFromTransform leaves this pose
    // alone unless the transform was moved too.
    if (handle_) backend(*this).setPosition(handle_, p);
}
void Rigidbody::setRotation(Quat q) {
    if (handle_) backend(*this).setRotation(handle_, q);
}
void Rigidbody::movePosition(Vec3 p) {
    if (handle_) backend(*this).movePosition(handle_, p);
}
void Rigidbody::moveRotation(Quat q) {
    if (handle_) backend(*this).moveRotation(handle_, q);
}

void Rigidbody::addForce(Vec3 f, ForceMode mode) {
    if (handle_) backend(*this).addForce(handle_, f, toPhys(mode));
}
void Rigidbody::addRelativeForce(Vec3 f, ForceMode mode) {
    // Turns the force from body axes to world axes using the body's own rotation, which can be
    // newer than the transform's.
    addForce(rotation() * f, mode);
}
void Rigidbody::addForceAtPosition(Vec3 f, Vec3 p, ForceMode mode) {
    if (handle_) backend(*this).addForceAtPosition(handle_, f, p, toPhys(mode));
}
void Rigidbody::addTorque(Vec3 t, ForceMode mode) {
    if (handle_) backend(*this).addTorque(handle_, t, toPhys(mode));
}
void Rigidbody::addExplosionForce(float force, Vec3 center, float radius, float up, ForceMode mode) {
    if (handle_) backend(*this).addExplosionForce(handle_, force, center, radius, up, toPhys(mode));
}
void Rigidbody::wakeUp() {
    if (handle_) backend(*this).wake(handle_);
}
void Rigidbody::renderPose(Vec3& position, Quat& rotation) const {
    if (!handle_ || !interpolate || frozen_) {
        position = transform().position();
        rotation = transform().rotation();
        return;
    }
    const Clock& c = gameObject().world().clock();
    // The share of the next step already elapsed: 0.005 s gathered of a 0.02 s step gives 0.25. A
    // step length of zero gives 1, and the clamp below covers an accumulator holding more than one
    // step.
    const float alpha =
        c.fixedDeltaTime > 0 ? static_cast<float>(c.fixedAccumulator / c.fixedDeltaTime) : 1.f;
    const phys::Pose p = backend(*this).interpolatedPose(handle_, std::clamp(alpha, 0.f, 1.f));
    position = p.position;
    rotation = p.rotation;
}

bool Rigidbody::isSleeping() const {
    return handle_ && backend(*this).isSleeping(handle_);
}

}  // namespace engine
