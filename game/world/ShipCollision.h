#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

class SpaceShipFlight;

// Turns a flying ship into a wreck when it hits ground tagged "Terrain": gravity takes the body, the
// flight control and the flight effects go off, and `explosion` goes off at each spawn point in turn,
// one a second of real time (so a paused game still sees them), after which this component removes
// itself. Other hits, and later ground hits, do nothing.
class ShipCollision : public engine::Component {
public:
    engine::Ref<SpaceShipFlight> spaceShip;
    std::vector<engine::Ref<engine::GameObject>> FX;
    engine::Prefab explosion;
    std::vector<engine::Ref<engine::GameObject>> spawnPoint;
    bool isExploded = false;

    static constexpr const char* kTerrainTag = "Terrain";

    engine::Routine WaitForExplosion();
    void onCollisionEnter(const engine::Collision& collision) override;
};
