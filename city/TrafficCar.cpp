/*
 * Sorts a traffic car's contacts into two tallies, traffic against traffic and traffic against the
 * player's car.
 */
#include "city/TrafficCar.h"

#include "city/TrafficSystem.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"

namespace city {

void TrafficCar::onCollisionEnter(const engine::Collision& collision) {
    TrafficSystem* traffic = system.get();
    // Without a rigidbody there is no other car to identify, so the contact goes uncounted.
    if (!traffic || !collision.rigidbody) return;
    engine::GameObject& other = collision.rigidbody->gameObject();
    if (auto* car = other.getComponent<TrafficCar>()) {
        // Both cars hear the contact: count it once.
        if (this < car) traffic->noteCollision(false);
        return;
    }
    // Matched by game object, since the player is held as a transform.
    if (traffic->currentPlayer() && &traffic->currentPlayer()->gameObject() == &other)
        traffic->noteCollision(true);
}

}  // namespace city
