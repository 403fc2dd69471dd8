#pragma once
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Prefab.h"

class PauseUI;
class MapObjects;
class DeliveryManager;
class RacesController;

namespace city {
struct CityLayout;
}

namespace scenes {

struct RaceEntry;

// The zones of the open city, placed on its streets: one race zone per race of `races` (each carries
// its Race), three drift and three destruction zones (scenes Drift_0..2, Destructive_0..2), the car
// shop, the tuning garage, a guide zone and a jump, each a glowing ring with a light column; the
// delivery job with its parking points and HUD; and the register of points for the maps.
struct CityZones {
    MapObjects* map = nullptr;
    DeliveryManager* delivery = nullptr;
    RacesController* races = nullptr;
};

inline constexpr int kDriftZoneCount = 3;
inline constexpr int kDestructionZoneCount = 3;

// `starts` are the car's start points: no zone lies within 45 m of one, and the first is where the
// shop and the garage are nearest.
// The "POIScreen" resource of timed points: a small panel with a progress bar at the bottom centre.
engine::Prefab poiScreenPrefab();

CityZones addCityZones(PauseUI* hub, const city::CityLayout& layout, const std::vector<engine::Vec3>& starts,
                       const std::vector<RaceEntry>& races);

}  // namespace scenes
