#pragma once

namespace engine {
class World;
}

namespace scenes {

// The open city: the generated city, its start points on the streets, the player's car, the zones of
// the city (races, drifts, destruction, shop, tuning), the delivery job, the maps and the police and
// robber bot groups.
void buildFreeMap(engine::World& world);

}  // namespace scenes
