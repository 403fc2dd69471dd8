/*
 * Turns collision impulses and scripted blows into lost health, a dented and darkened body mesh,
 * and hanging bumpers. onCollisionEnter() and ApplyDamage() filter their input and meet in hit(),
 * which binds to the model, lowers health, dents the body, loosens a bumper and then raises
 * onDamage. Vertices change only in this car's lazily made copy, while original_ stays as the
 * reference for the dent limit and for Restore(). The model must be attached before the first blow
 * or restore, because bind() searches once.
 */
#include "vehicle/CarDamage.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Mesh.h"

namespace vehicle {

using engine::Vec3;

engine::Static<std::function<void()>> CarDamage::onRestoreAction{{}};

namespace {
constexpr float kRepeatWindow = 0.15f;  // s
}

void CarDamage::awake() {
    health_ = maxHealth;
}

void CarDamage::bind() {
    if (bound_) return;
    bound_ = true;
    engine::Transform& root = transform();
    if (engine::Transform* b = root.find("Body")) {
        body_ = b->gameObject().getComponent<engine::MeshRenderer>();
        if (body_ && body_->mesh) {
            original_ = body_->mesh;
            // The 0.5 floor keeps loosen() from dividing by a tiny or zero half length.
            halfLength_ = std::max(0.5f, original_->bounds().size().z * 0.5f);
        }
    }
    const char* ends[2] = {"Parts/FrontBumpers", "Parts/BackBumpers"};
    for (int i = 0; i < 2; ++i)
        if (engine::Transform* t = root.find(ends[i])) {
            bumpers_[i] = &t->gameObject();
            bumperRest_[i] = t->localPosition();
            bumperRestRot_[i] = t->localRotation();
        }
}

void CarDamage::onCollisionEnter(const engine::Collision& collision) {
    const float impulse = glm::length(collision.impulse);
    if (!std::isfinite(impulse) || impulse <= 0.f) return;
    const double now = engine::Time::time();
    float excess;
    // With the defaults, 5000 N·s and then 6000 from the same object give an excess of 2000 and
    // 1000, so 8 + 4 = 12 health, just what a single 6000 would cost. lastTime_ is not renewed
    // here, so the window runs from the first report.
    if (collision.gameObject && collision.gameObject == lastOther_ && now - lastTime_ < kRepeatWindow) {
        // The same crash through the car's other collider: only what it adds.
        excess = impulse - std::max(lastImpulse_, impulseThreshold);
        lastImpulse_ = std::max(lastImpulse_, impulse);
    } else {
        excess = impulse - impulseThreshold;
        lastOther_ = collision.gameObject;
        lastTime_ = now;
        lastImpulse_ = impulse;
    }
    if (excess <= 0.f) return;
    Vec3 point{0};
    if (collision.contacts.empty()) {
        point = transform().position();
    } else {
        for (const auto& c : collision.contacts) point += c.point;
        point /= static_cast<float>(collision.contacts.size());
    }
    // The impulse on this car points away from what it hit: into the body.
    hit(excess * damagePerImpulse, point, collision.impulse / impulse, collision.impulse,
        collision.gameObject);
}

void CarDamage::ApplyDamage(float amount, Vec3 worldPoint, Vec3 direction, engine::GameObject* other) {
    if (!std::isfinite(amount) || amount <= 0.f) return;
    // Adding the components tests all three at once: a NaN or infinity in one makes the sum
    // non-finite.
    if (!std::isfinite(worldPoint.x + worldPoint.y + worldPoint.z)) worldPoint = transform().position();
    const float len = glm::length(direction);
    if (!std::isfinite(len) || len < 1e-6f) {
        // Without a usable direction, push from the point towards the car's origin, or downwards
        // when the two coincide, as they do after the fallback above.
        direction = transform().position() - worldPoint;
        direction = glm::length(direction) > 1e-6f ? glm::normalize(direction) : -transform().up();
    } else {
        direction /= len;
    }
    hit(amount, worldPoint, direction, Vec3{0}, other);
}

void CarDamage::hit(float amount, Vec3 worldPoint, Vec3 direction, Vec3 impulse, engine::GameObject* other) {
    if (amount <= 0.f) return;
    bind();
    health_ = std::max(0.f, health_ - amount);
    const engine::Transform& t = transform();
    const Vec3 localPoint = t.inverseTransformPoint(worldPoint);
    const Vec3 localDir = t.inverseTransformDirection(direction);
    dent(localPoint, localDir, amount);
    loosen(localPoint, amount);
    Hit h;
    h.amount = amount;
    h.point = worldPoint;
    h.impulse = impulse;
    h.other = other;
    onDamage.invoke(h);
}

void CarDamage::ensureOwnMesh() {
    if (own_ || !body_ || !original_) return;
    own_ = std::make_shared<engine::Mesh>(*original_);
    // dent() darkens colours by vertex index, so a mesh without a full set first gets plain white.
    if (own_->colors.size() != own_->positions.size())
        own_->colors.assign(own_->positions.size(), engine::Color{1, 1, 1, 1});
    body_->mesh = own_;
}

// Pushes the vertices within dentRadius along the blow, deepest at the centre. An amount of 20
// gives 0.02 + 0.08 = 0.10 of depth; the default cap of 0.16 is reached at 35.
void CarDamage::dent(Vec3 localPoint, Vec3 localDir, float amount) {
    if (!body_ || !original_) return;
    ensureOwnMesh();
    if (!own_) return;
    // The body object may sit offset inside the car: work in its own space.
    const engine::Transform& bt = body_->transform();
    const engine::Transform& t = transform();
    const Vec3 p = bt.inverseTransformPoint(t.transformPoint(localPoint));
    const Vec3 d = glm::normalize(bt.inverseTransformDirection(t.transformDirection(localDir)));
    // The contact lies on the collider box; the body's surface nearest it is what gets dented.
    const float depth = std::min(maxDent, 0.02f + amount * 0.004f);
    const float r2 = dentRadius * dentRadius;
    bool moved = false;
    for (size_t i = 0; i < own_->positions.size(); ++i) {
        const Vec3 rest = original_->positions[i];
        const Vec3 delta = own_->positions[i] - p;
        const float dist2 = glm::dot(delta, delta);
        if (dist2 >= r2) continue;
        // Falls from 1 at the centre to 0 at the rim: halfway out it is 0.75, which squared gives
        // 0.56 of the depth.
        const float fall = 1.f - dist2 / r2;
        Vec3 np = own_->positions[i] + d * (depth * fall * fall);
        Vec3 off = np - rest;
        const float offLen = glm::length(off);
        // Measured from the rest position, so repeated blows cannot add up past maxDent.
        if (offLen > maxDent) np = rest + off * (maxDent / offLen);
        own_->positions[i] = np;
        engine::Color& c = own_->colors[i];
        const float shade = std::max(0.35f, 1.f - 0.25f * fall * std::min(1.f, amount / 20.f));
        c.r = std::max(0.3f, c.r * shade);
        c.g = std::max(0.3f, c.g * shade);
        c.b = std::max(0.3f, c.b * shade);
        moved = true;
    }
    if (!moved) return;
    own_->recalculateNormals();
    own_->finish();
}

// Points within 35% of the half length count for neither end. Totals build up per end: with the
// defaults, two front blows of 15 make 30, which hangs the front bumper at 10 degrees.
void CarDamage::loosen(Vec3 localPoint, float amount) {
    const float along = localPoint.z / halfLength_;
    const int end = along > 0.35f ? 0 : along < -0.35f ? 1 : -1;
    if (end < 0) return;
    endDamage_[end] += amount;
    float target = 0.f;
    if (endDamage_[end] >= offAfter)
        target = 24.f;
    else if (endDamage_[end] >= looseAfter)
        target = 10.f;
    // The hang only grows until Restore(), and a blow that leaves it at the same step moves
    // nothing.
    if (target <= hang_[end] || !bumpers_[end]) return;
    hang_[end] = target;
    engine::Transform& b = bumpers_[end]->transform();
    // The bumper drops at its outer edge: pivot down about the car's width axis, nose or tail first.
    const float sign = end == 0 ? 1.f : -1.f;
    // Set from the stored rest pose, so the 24 degree step replaces the 10 degree one instead of
    // adding to it.
    b.setLocalRotation(bumperRestRot_[end] * glm::angleAxis(glm::radians(sign * target), engine::kRight));
    b.setLocalPosition(bumperRest_[end] + Vec3(0, -0.004f * target, 0));
}

void CarDamage::Restore() {
    bind();
    health_ = maxHealth;
    if (body_ && original_) body_->mesh = original_;
    own_.reset();
    for (int i = 0; i < 2; ++i) {
        endDamage_[i] = 0;
        hang_[i] = 0;
        if (bumpers_[i]) {
            bumpers_[i]->transform().setLocalPosition(bumperRest_[i]);
            bumpers_[i]->transform().setLocalRotation(bumperRestRot_[i]);
        }
    }
    // Forgets the last crash, so the next contact with the same object counts in full.
    lastOther_ = nullptr;
    onRestored.invoke();
}

void CarDamage::RestoreCar() {
    Restore();
    engine::Log::message("Car restored");
    if (const auto& hook = onRestoreAction.get()) hook();
}

int CarDamage::dentedVertexCount() const {
    if (!own_ || !original_) return 0;
    int n = 0;
    for (size_t i = 0; i < own_->positions.size(); ++i)
        if (glm::length(own_->positions[i] - original_->positions[i]) > 1e-4f) ++n;
    return n;
}

}  // namespace vehicle
