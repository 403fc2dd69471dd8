/*
 * Prepares the broken model while the scene wakes and swaps it in on the first contact that leads
 * to a car.
 */
#include "game/destruction/BushDestructable.h"

#include "engine/components/Collider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/destruction/CarSearch.h"

void BushDestructable::awake() {
    if (!destroyedPrefab) {
        engine::Object::destroy(this);
        return;
    }
    destroyedObject = gameObject().world().instantiate(destroyedPrefab, transform().position(),
                                                       transform().rotation(), &transform());
    destroyedObject->setActive(false);
}

vehicle::CarController* BushDestructable::FindCarController(engine::Transform* tr, int searchId) const {
    return findCarController(tr, searchId, MaxSearchDepth);
}

void BushDestructable::onTriggerEnter(engine::Collider& other) {
    // Destruction is not immediate, so a further contact can still arrive for a bush that is
    // already on its way out.
    if (isDestroying() || !FindCarController(&other.transform(), 0)) return;
    BreakBush();
}

void BushDestructable::BreakBush() {
    if (destroyedObject) {
        // The model must leave the bush before the bush is destroyed, or it would still be a child
        // of the object being removed.
        destroyedObject->transform().setParent(transform().parent(), true);
        destroyedObject->setActive(true);
    }
    engine::Object::destroy(&gameObject());
}
