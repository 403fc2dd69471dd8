#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace city {

class TrafficSystem;

// Marks a car as city traffic and reports its collisions with other traffic cars and with the
// player's car to the traffic system.
class TrafficCar : public engine::Component {
public:
    engine::Ref<TrafficSystem> system;

    void onCollisionEnter(const engine::Collision& collision) override;
};

}  // namespace city
