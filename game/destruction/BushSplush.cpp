/*
 * Turns the bush's collider into a trigger and, on the first car contact after the settling time,
 * flattens the bush, reports its points and removes this component.
 */
#include "game/destruction/BushSplush.h"

#include "engine/components/Collider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "game/destruction/CarSearch.h"
#include "game/destruction/ChaosManager.h"

namespace {
// Cars spawned overlapping scenery touch it while they settle: nothing breaks in the first second.
constexpr double kSettleSeconds = 1.0;
}  // namespace

void BushSplush::awake() {
    if (auto* c = getComponent<engine::Collider>()) c->setTrigger(true);
}

vehicle::CarController* BushSplush::FindCarController(engine::Transform* tr, int searchId) const {
    return findCarController(tr, searchId, MaxSearchDepth);
}

void BushSplush::onTriggerEnter(engine::Collider& other) {
    if (destroyed || engine::Time::time() < kSettleSeconds) return;
    if (!FindCarController(&other.transform(), 0)) return;
    BreakBush();
}

void BushSplush::BreakBush() {
    // Guards direct calls as well as contacts, so the bush is squashed and scored once.
    if (destroyed) return;
    destroyed = true;
    engine::Vec3 s = transform().localScale();
    // Only the height shrinks: a y scale of 2 becomes 0.3.
    s.y *= 0.15f;
    transform().setLocalScale(s);
    if (ChaosManager::Instance) ChaosManager::Instance->IncreaseChaos(scoreReward);
    // Removes the component alone; the flattened object stays.
    engine::Object::destroy(this);
}
