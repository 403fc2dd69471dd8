/*
 * Steers by turning `direction_`, a unit vector, towards a wanted direction at a limited rate,
 * then writes velocity and rotation to the body on each physics step. start() has to find the body
 * and set the first direction before that. Trail puffs are emitted per frame instead, against
 * `direction_`.
 */
#include "game/world/SpaceShipFlight.h"

#include <algorithm>
#include <cmath>

#include "engine/components/ParticleSystem.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

using engine::Vec3;

namespace {
Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}
// Turns `from` towards `to` by at most `maxRadians`.
Vec3 turnTowards(Vec3 from, Vec3 to, float maxRadians) {
    // Both vectors must have unit length for the dot product to be the cosine; the clamp keeps
    // rounding from pushing it outside the range of acos.
    const float angle = std::acos(std::clamp(glm::dot(from, to), -1.f, 1.f));
    if (angle <= maxRadians || angle < 1e-5f) return to;
    Vec3 axis = glm::cross(from, to);
    // Opposite vectors give no usable cross product, so the turn goes round the up axis.
    if (glm::dot(axis, axis) < 1e-10f) axis = engine::kUp;
    return glm::normalize(glm::angleAxis(maxRadians, glm::normalize(axis)) * from);
}
}  // namespace

float SpaceShipFlight::pathHeight(float horizontalDistance) const {
    // At a glide slope of 45 degrees and a cruise height of 50, a distance of 30 gives 30 and one
    // of 80 gives 50.
    return std::min(cruiseHeight, std::max(horizontalDistance, 0.f) * std::tan(glm::radians(glideSlope)));
}

float SpaceShipFlight::flightHeight(float horizontalDistance) const {
    return pathHeight(horizontalDistance - lead(horizontalDistance));
}

void SpaceShipFlight::start() {
    body_ = getComponent<engine::Rigidbody>();
    if (body_) body_->setUseGravity(false);
    const Vec3 f = transform().forward();
    direction_ = glm::length(f) > 1e-4f ? glm::normalize(f) : engine::kForward;
}

void SpaceShipFlight::fixedUpdate() {
    if (!body_) return;
    const Vec3 pos = body_->position();
    Vec3 want;
    if (descend) {
        const Vec3 toTarget = flat(target - pos);
        const float d = glm::length(toTarget);
        const Vec3 ahead = d > 1e-3f ? toTarget / d : direction_;
        // Aim at the path a little ahead, so the ship eases onto the slope instead of snapping to it.
        const float l = lead(d);
        const float aimY = target.y + pathHeight(d - l);
        // The tiny extra step ahead keeps the vector from being zero, which normalize() cannot
        // handle, when lead and height difference are both 0.
        want = glm::normalize(ahead * l + Vec3(0, aimY - pos.y, 0) + ahead * 1e-3f);
    } else {
        const Vec3 h = flat(heading);
        want = glm::length(h) > 1e-4f ? glm::normalize(h) : direction_;
    }
    const float dt = engine::Time::fixedDeltaTime();
    direction_ = turnTowards(direction_, want, glm::radians(turnRate) * dt);
    body_->setVelocity(direction_ * cruiseSpeed);
    body_->setAngularVelocity(Vec3(0));
    // Nose along the path; the saucer dips its front a little more as it goes.
    const Vec3 fwd =
        glm::length(flat(direction_)) > 1e-4f ? glm::normalize(flat(direction_)) : engine::kForward;
    // A downward direction gives a positive pitch: with `direction_.y` at -0.5 it is 30 + 6 = 36
    // degrees.
    const float pitch = std::asin(std::clamp(-direction_.y, -1.f, 1.f)) + glm::radians(6.f);
    const engine::Quat yawQ = glm::quatLookAtLH(fwd, engine::kUp);
    body_->setRotation(yawQ * glm::angleAxis(pitch, engine::kRight));
}

void SpaceShipFlight::onDisable() {
    if (!body_) return;
    // The drag can slow the body once fixedUpdate() no longer overwrites its velocity; a value
    // already higher is kept.
    body_->setDrag(std::max(body_->drag(), 1.2f));
    body_->setAngularDrag(std::max(body_->angularDrag(), 1.5f));
}

void SpaceShipFlight::update() {
    if (!trail || !trail->isActiveAndEnabled()) return;
    trailDebt_ += trailRate * engine::Time::deltaTime();
    engine::Random& rnd = gameObject().world().random();
    const Vec3 from = trail->transform().position();
    while (trailDebt_ >= 1.f) {
        trailDebt_ -= 1.f;
        const Vec3 jitter{rnd.range(-1.f, 1.f), rnd.range(-1.f, 1.f), rnd.range(-1.f, 1.f)};
        trail->emit(from + jitter * 0.8f, -direction_ * 6.f + jitter * 1.5f);
    }
}
