#include "city/TrafficSystem.h"

#include "engine/core/GameObject.h"

namespace city {

engine::InstanceSlot<TrafficSystem> TrafficSystem::Instance;

void TrafficSystem::awake() {
    Instance = this;
}

void TrafficSystem::setPlayer(engine::Transform* t) {
    player = t;
    playerObject = t ? &t->gameObject() : nullptr;
}

engine::Transform* TrafficSystem::currentPlayer() const {
    return playerObject ? player : nullptr;
}

}  // namespace city
