#pragma once

namespace engine {
class World;
}

namespace scenes {

// The open city: the generated city, its start points on the streets, the player's car, the shop and
// tuning entrances and the police and robber bot groups.
void buildFreeMap(engine::World& world);

}  // namespace scenes
