/*
 * Spawns the destroyed model hidden at wake-up and reveals it when a car touches the prop's
 * trigger. The prop itself is then either flattened in place or removed, depending on splush.
 */
#include "game/destruction/DestructableProp.h"

#include "engine/base/Log.h"
#include "engine/components/Collider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/destruction/CarSearch.h"
#include "game/destruction/ChaosManager.h"

namespace {
constexpr double kSettleSeconds = 1.0;
}  // namespace

void DestructableProp::awake() {
    if (auto* c = getComponent<engine::Collider>()) c->setTrigger(true);
    if (!_destroyedPrefab) return;
    // Placed under the prop's parent, so removing the prop later does not take the model with it.
    destroyedGO = gameObject().world().instantiate(_destroyedPrefab, transform().position(),
                                                   transform().rotation(), transform().parent());
    destroyedGO->transform().setLocalScale(destroyedGO->transform().localScale() *
                                           glm::length(transform().localScale()));
    destroyedGO->setActive(false);
}

vehicle::CarController* DestructableProp::FindCarController(engine::Transform* tr, int searchId) const {
    return findCarController(tr, searchId, MaxSearchDepth);
}

void DestructableProp::onTriggerEnter(engine::Collider& other) {
    // Contacts in the scene's first second are ignored, as cars may still be settling into place.
    if (destroyed || engine::Time::time() < kSettleSeconds) return;
    vehicle::CarController* car = FindCarController(&other.transform(), 0);
    if (!car) return;
    // Any car breaks the prop, but only the player's car earns points for it.
    Break(isPlayerCar(car));
}

void DestructableProp::Break(bool playerCar) {
    if (destroyed) return;
    destroyed = true;
    engine::Log::message("Prop broken: " + gameObject().name() + (playerCar ? " by the player" : ""));
    if (playerCar && ChaosManager::Instance) ChaosManager::Instance->IncreaseChaos(_scoreReward);
    if (destroyedGO) destroyedGO->setActive(true);
    if (splush) {
        engine::Vec3 s = transform().localScale();
        s.y *= 0.05f;
        transform().setLocalScale(s);
        // The flattened prop stays in the scene without its collider or this component, so it
        // triggers nothing more. A y scale of 2 ends at 0.1.
        if (auto* c = getComponent<engine::Collider>()) engine::Object::destroy(c);
        engine::Object::destroy(this);
    } else {
        engine::Object::destroy(&gameObject());
    }
}
