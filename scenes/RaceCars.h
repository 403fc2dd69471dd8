#pragma once
#include <vector>

#include "engine/core/Prefab.h"
#include "vehicle/CarFactory.h"

namespace scenes {

// The opponents of the race scenes by enemy level (0 to 10): power, top speed and grip rise with the
// level. Each template builds a drivable car with a rigid body and a Player whose isPlayer is false.
const std::vector<vehicle::CarDesign>& raceCarDesigns();
const std::vector<engine::Prefab>& raceCarPrefabs();

}  // namespace scenes
