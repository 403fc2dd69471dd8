/*
 * Listens to the car's damage event and turns each hit into a force, then into raw points for the
 * chaos score.
 */
#include "game/destruction/CarDemolitionScore.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "game/destruction/ChaosManager.h"

void CarDemolitionScore::start() {
    InitializeDamageSys();
}

void CarDemolitionScore::InitializeDamageSys() {
    // A second call must not add a second listener, which would score each hit twice. Without a
    // damage component the flag stays false, so a later call can try again.
    if (subscribed_) return;
    auto* damage = getComponent<vehicle::CarDamage>();
    if (!damage) return;
    damage_ = damage;
    subscribed_ = true;
    engine::Ref<CarDemolitionScore> self(this);
    damage->onDamage.addListener([self](const vehicle::CarDamage::Hit& hit) {
        if (self && self->subscribed_) self->OnTakeDagame(hit);
    });
}

void CarDemolitionScore::RemoveDamageSys() {
    subscribed_ = false;
    engine::Object::destroy(this);
}

float CarDemolitionScore::damageForce(const vehicle::CarDamage& damage, const vehicle::CarDamage::Hit& dd) {
    const float impulse = glm::length(dd.impulse);
    if (impulse > 0.f) return impulse;
    if (!(dd.amount > 0.f) || !(damage.damagePerImpulse > 0.f)) return 0.f;
    // Inverts the damage formula: threshold 100, amount 10 and 0.5 damage per impulse give 100 +
    // 10 / 0.5 = 120.
    return damage.impulseThreshold + dd.amount / damage.damagePerImpulse;
}

void CarDemolitionScore::OnTakeDagame(const vehicle::CarDamage::Hit& dd) {
    if (!ChaosManager::Instance || !damage_) return;
    ChaosManager::Instance->IncreaseChaos(ChaosManager::damagePoints(damageForce(*damage_, dd)));
}
