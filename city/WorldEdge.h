#pragma once
#include "city/CityLayout.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace city {

// The end of the world around a city: a wall along the edge of its ground (static colliders, so
// nothing drives off the ground) and a ring of hills beyond it, so the view ends in land, not in an
// edge, wooded all along (the hills one merged mesh, the woods one per side). Made under one object
// "WorldEdge".
engine::GameObject* buildWorldEdge(engine::World& world, const CityLayout& layout);

}  // namespace city
