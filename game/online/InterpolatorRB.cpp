#include "game/online/InterpolatorRB.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "game/online/PlayerGameObject.h"

namespace {
engine::Quat nlerp(engine::Quat a, engine::Quat b, float t) {
    if (glm::dot(a, b) < 0.f) b = -b;
    const engine::Quat q = a * (1.f - t) + b * t;
    const float len = glm::length(q);
    return len > 1e-6f ? q / len : b;
}
float weight(float w) {
    return std::clamp(w, 0.f, 1.f);
}
}  // namespace

void InterpolatorRB::InitializeRB(engine::Rigidbody* rb) {
    if (!rb) {
        engine::Log::error("Null rb");
        return;
    }
    RB = rb;
    rb->setMass(rb->mass() * 0.5f);
}

void InterpolatorRB::update() {
    if (RB) step(engine::Time::unscaledDeltaTime());
}

void InterpolatorRB::onCollisionEnter(const engine::Collision& collision) {
    if (!RB || !RB->isKinematic() || !collision.rigidbody || collision.rigidbody->isKinematic()) return;
    const float mass = std::max(RB->mass(), 1.f);
    engine::Vec3 shove = collision.impulse / mass;
    // Caps a freak contact (a deep overlap resolved at once) at a hard knock.
    const float speed = glm::length(shove);
    if (!(speed < 1e6f)) return;
    if (speed > kMaxShove) shove *= kMaxShove / speed;
    velocity_ += shove;
}

void InterpolatorRB::fixedUpdate() {
    if (RB) steer(engine::Time::deltaTime());
}

engine::Vec3 InterpolatorRB::modelPosition() const {
    return RB ? RB->position() : transform().position();
}
engine::Quat InterpolatorRB::modelRotation() const {
    return RB ? RB->rotation() : transform().rotation();
}
engine::Vec3 InterpolatorRB::drawnPosition() const {
    if (!RB) return transform().position();
    engine::Vec3 p;
    engine::Quat q;
    RB->renderPose(p, q);
    return p;
}

void InterpolatorRB::placeAt(const Sample& s) {
    if (!RB) {
        InterpolatorBase::placeAt(s);
        return;
    }
    RB->setPosition(s.Position);
    RB->setRotation(s.Rotation);
    RB->setVelocity(engine::Vec3(0));
    RB->setAngularVelocity(engine::Vec3(0));
    velocity_ = spin_ = engine::Vec3(0);
    transform().setPositionAndRotation(s.Position, s.Rotation);
}

void InterpolatorRB::InterpolatePosition() {
    // The timeline runs per frame; the body is steered in the physics steps (fixedUpdate), so it is
    // drawn between two physics poses like every other body.
    if (lerpAmount >= 1.f) advance();
}

void InterpolatorRB::steer(float dt) {
    const engine::Vec3 pos = RB->position();
    // Near the player's car corrections are gentle (a shove stays visible), far away firm. Without an own
    // car (between scenes) the middle rate.
    float factor = 1.f;
    if (PlayerGameObject* self = PlayerGameObject::Instance.get())
        factor = std::clamp(glm::length(pos - self->transform().position()) / 15.f, 0.2f, 1.5f);
    newLerpSpeed = factor * PositionLerpSpeed;
    // The point the timeline has reached on the segment: a segment across lost ticks may end far
    // ahead, and heading straight for its end would leap there.
    const float t = std::clamp(lerpAmount, 0.f, 1.f);
    const engine::Vec3 target = from.Position + (to.Position - from.Position) * t;
    const engine::Quat targetRot = nlerp(from.Rotation, to.Rotation, t);
    const engine::Vec3 d = target - pos;
    engine::Quat rot;
    if (glm::dot(d, d) < kSnapDistanceSquared) {
        pendingPosition_ = pos + d * weight(newLerpSpeed * dt);
        rot = nlerp(RB->rotation(), targetRot, weight(RotationLerpSpeed * dt));
    } else {
        pendingPosition_ = target;
        rot = targetRot;
    }
    if (!RB->isKinematic()) {
        RB->movePosition(pendingPosition_);
        RB->moveRotation(rot);
    }
    newLerpSpeed = factor * VelocityLerpSpeed;
    // Past the segment's end with nothing buffered the car holds at its last sample rather than coasting
    // on that sample's velocity away from it.
    const bool holding = lerpAmount >= 1.f && futureTransformUpdates.empty();
    const engine::Vec3 v = holding ? engine::Vec3(0) : to.Velocity;
    const engine::Vec3 w = holding ? engine::Vec3(0) : to.AngularVelocity;
    const float k = weight(newLerpSpeed * dt);
    if (!RB->isKinematic()) {
        RB->setVelocity(RB->velocity() + (v - RB->velocity()) * k);
        RB->setAngularVelocity(RB->angularVelocity() + (w - RB->angularVelocity()) * k);
        return;
    }
    // A kinematic body carries no velocity of its own: the step's motion is integrated here, as the
    // physics step would for a free body, and the body is moved there through its transform (physics
    // derives the velocity it pushes other cars with from that move).
    velocity_ += (v - velocity_) * k;
    spin_ += (w - spin_) * k;
    engine::Vec3 next = pendingPosition_ + velocity_ * dt;
    const float angle = glm::length(spin_) * dt;
    if (angle > 1e-7f) rot = glm::normalize(glm::angleAxis(angle, spin_ / glm::length(spin_)) * rot);
    if (!(glm::dot(next, next) < 1e12f)) next = target;
    transform().setPositionAndRotation(next, rot);
}
