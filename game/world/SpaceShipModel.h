#pragma once
#include "engine/core/Prefab.h"

// The flying saucer: a lathed hull with a glass dome and rim lights on a heavy body, its flight control
// (`SpaceShipFlight`), the crash (`ShipCollision` with five blast points over the hull), the border
// rule (`DestroySpaceShip`) and the smoke of its wreck. Its flight effects are the glow and light under
// the hull and the engine trail. Set the flight's target or heading after instantiating it.
engine::Prefab makeSpaceShipPrefab();
