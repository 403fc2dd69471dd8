/*
 * Turns collision impulses into lost health and, once it runs out, scores the prop, plays the
 * effect and replaces it with its destroyed model. Collisions and direct calls share TakeHit,
 * which keeps the breaking step from running twice.
 */
#include "game/destruction/DestructableHealth.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/destruction/ChaosManager.h"

namespace {
constexpr float kEffectLife = 2.f;
constexpr float kDestroyedEffectScale = 1.9f;
const engine::Vec3 kEffectLift{0, 1, 0};
}  // namespace

void DestructableHealth::onCollisionEnter(const engine::Collision& collision) {
    // A collision may come without contact points; the effect then appears at the prop's own
    // position.
    const engine::Vec3 point =
        collision.contacts.empty() ? transform().position() : collision.contacts[0].point;
    TakeHit(glm::length(collision.impulse), point);
}

void DestructableHealth::TakeHit(float impulse, engine::Vec3 point) {
    if (destroyed_ || health < 0.f) return;
    if (!std::isfinite(impulse) || impulse <= 0.f) return;
    // An impulse of 6000 costs 120 health, leaving 880 of 1000, and exceeds the default threshold
    // of 100, so the effect shows.
    const float damage = impulse / kImpulsePerHealth;
    health -= damage;
    if (health > 0.f) {
        if (damage > damageVFXThreshold) SpawnDamageVFX(point + kEffectLift);
        return;
    }
    destroyed_ = true;
    engine::Log::message("Shattered: " + gameObject().name());
    if (ChaosManager::Instance) {
        // Bounded before the int cast so that the tripled value fits too; a threshold of 100.7
        // gives 100 * 3 = 300.
        const float t = std::isfinite(damageVFXThreshold) ? std::clamp(damageVFXThreshold, 0.f, 1e8f) : 0.f;
        ChaosManager::Instance->IncreaseChaos(static_cast<int>(std::trunc(t)) * 3);
    }
    SpawnDamageVFX(point + kEffectLift);
    SpawnDestroyed();
}

void DestructableHealth::SpawnDamageVFX(engine::Vec3 pos) {
    if (!DamagePrefab) return;
    engine::GameObject* fx =
        gameObject().world().instantiate(DamagePrefab, pos, engine::Quat(1, 0, 0, 0), transform().parent());
    // TakeHit leaves health below zero only on the breaking blow, so ordinary hits keep the
    // prefab's scale.
    if (health < 0.f) fx->transform().setLocalScale(fx->transform().localScale() * kDestroyedEffectScale);
    engine::Object::destroy(fx, kEffectLife);
}

void DestructableHealth::SpawnDestroyed() {
    if (DestroyedPrefab)
        gameObject().world().instantiate(DestroyedPrefab, transform().position(), transform().rotation(),
                                         transform().parent());
    else
        engine::Log::error("DestructableHealth on " + gameObject().name() + " has no destroyed model");
    engine::Object::destroy(&gameObject());
}
