#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Transform;
}

namespace city {

// Manages the traffic around the player: `player` is the transform traffic keeps near, `maxVehicles`
// caps the cars alive around it.
class TrafficSystem : public engine::Component {
public:
    static engine::InstanceSlot<TrafficSystem> Instance;

    engine::Transform* player = nullptr;
    engine::Ref<engine::GameObject> playerObject;  // keeps `player` from dangling
    int maxVehicles = 20;

    void setPlayer(engine::Transform* t);
    engine::Transform* currentPlayer() const;

    void awake() override;
};

}  // namespace city
