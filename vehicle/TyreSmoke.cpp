/*
 * Emits smoke where wheels skid on the ground. Each frame adds a fractional number of puffs per
 * wheel, and whole ones are released at the contact point into a particle system found by object
 * name, so cars in one world can share it.
 */
#include "vehicle/TyreSmoke.h"

#include <algorithm>
#include <cstdint>

#include "engine/components/ParticleSystem.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "vehicle/CarController.h"
#include "vehicle/WheelCollider.h"

namespace vehicle {

// Xorshift step; the state must never be zero, or it would stay zero. The low 24 bits give a value
// from 0 up to, but not including, 1.
float TyreSmoke::random() {
    jitter_ ^= jitter_ << 13;
    jitter_ ^= jitter_ >> 17;
    jitter_ ^= jitter_ << 5;
    return static_cast<float>(jitter_ & 0xffffff) / static_cast<float>(0x1000000);
}

engine::ParticleSystem* TyreSmoke::smoke() {
    if (smoke_) return smoke_.get();
    engine::GameObject* go = gameObject().world().find("TyreSmoke");
    if (!go) go = engine::GameObject::create("TyreSmoke");
    auto* ps = go->getComponent<engine::ParticleSystem>();
    if (!ps) ps = go->addComponent<engine::ParticleSystem>();
    smoke_ = ps;
    return ps;
}

void TyreSmoke::update() {
    const float dt = engine::Time::deltaTime();
    if (dt <= 0.f) return;
    auto* car = getComponent<CarController>();
    if (!car) return;
    const engine::Rigidbody* body = car->rigidbody();
    const engine::Vec3 carVel = body ? body->velocity() : engine::Vec3(0);
    for (size_t i = 0; i < car->wheels.size() && i < std::size(carry_); ++i) {
        const WheelCollider* w = car->wheels[i].collider;
        WheelHit hit;
        if (!w || !w->getGroundHit(hit) || w->skidSpeed() <= minSkid) {
            // Dropping the fraction makes each new skid start counting from zero.
            carry_[i] = 0.f;
            continue;
        }
        // At 30 puffs per second and 0.02 s frames, the count goes 0.6, then 1.2: one puff leaves
        // and 0.2 carries over.
        carry_[i] += std::min(maxPuffs, (w->skidSpeed() - minSkid) * puffsPerSkid) * dt;
        engine::ParticleSystem* ps = nullptr;
        for (; carry_[i] >= 1.f; carry_[i] -= 1.f) {
            if (!ps) ps = smoke();
            const engine::Vec3 spread{random() - 0.5f, random() * 0.6f + 0.3f, random() - 0.5f};
            ps->emit(hit.point + engine::Vec3(0, 0.15f, 0), carVel * 0.25f + spread * 1.5f);
        }
    }
}

}  // namespace vehicle
