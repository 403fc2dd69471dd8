#pragma once
#include <vector>

#include "engine/core/Prefab.h"
#include "vehicle/CarFactory.h"

namespace scenes {

// The player's cars in car-index order (0 to 14), shared by every driving scene's spawner.
const std::vector<vehicle::CarDesign>& carDesigns();
const std::vector<engine::Prefab>& carPrefabs();

}  // namespace scenes
