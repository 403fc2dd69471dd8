/*
 * The first contact with terrain sets `isExploded`, which makes later contacts return at once.
 * Disabling the flight component also brings on its onDisable(), which raises the drag of the now
 * falling body, and a coroutine sets off the explosions.
 */
#include "game/world/ShipCollision.h"

#include "engine/base/Log.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/world/SpaceShipFlight.h"

void ShipCollision::onCollisionEnter(const engine::Collision& collision) {
    if (isExploded || !collision.gameObject || !collision.gameObject->compareTag(kTerrainTag)) return;
    if (auto* rb = getComponent<engine::Rigidbody>()) rb->setUseGravity(true);
    if (spaceShip) spaceShip->setEnabled(false);
    for (const auto& fx : FX)
        if (fx) fx->setActive(false);
    if (!spawnPoint.empty()) startRoutine(WaitForExplosion());
    isExploded = true;
    engine::Log::message("Ship down: " + gameObject().name());
}

engine::Routine ShipCollision::WaitForExplosion() {
    for (size_t i = 0; i < spawnPoint.size(); ++i) {
        // A point gone with its part of the wreck still keeps the beat of the others.
        if (engine::GameObject* at = spawnPoint[i].get(); at && explosion)
            gameObject().world().instantiate(explosion, at->transform().position(),
                                             at->transform().rotation());
        // The wait also follows the last point: with three points the blasts come at about 0, 1
        // and 2 seconds, and the component goes at about 3.
        co_await engine::WaitRealSeconds{1.0};
    }
    engine::Object::destroy(this);
}
