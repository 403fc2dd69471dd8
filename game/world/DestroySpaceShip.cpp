/*
 * Both callbacks run the same tag test, the contact one after a null check; the ship is only
 * deactivated, not destroyed, so it can be activated again.
 */
#include "game/world/DestroySpaceShip.h"

#include "engine/components/Collider.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/GameObject.h"

void DestroySpaceShip::onTriggerEnter(engine::Collider& other) {
    if (other.gameObject().compareTag(kBorderTag)) gameObject().setActive(false);
}

void DestroySpaceShip::onCollisionEnter(const engine::Collision& collision) {
    if (collision.gameObject && collision.gameObject->compareTag(kBorderTag)) gameObject().setActive(false);
}
