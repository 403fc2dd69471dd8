#pragma once
#include <cstdint>
#include <vector>

#include "city/CityParams.h"
#include "city/LaneGraph.h"
#include "city/Streets.h"
#include "engine/base/Math.h"

namespace city {

// One block of the grid: `lot` is its buildable square inside the sidewalks.
struct Block {
    Rect lot;
    int gridX = 0;
    int gridZ = 0;
    int palette = 0;    // index into cityPalettes()
    bool park = false;  // the whole block is one park
};

enum class BuildingStyle : uint8_t { FlatRoof, Stepped, Tower };

// A box-shaped building. `center` is the middle of the box (its base is on the ground, y = 0);
// `size` is (width along local X, height, depth along local Z); the box is turned by `yaw` about +Y
// (local +Z, the front, faces the street it was built along).
struct Building {
    engine::Vec3 center{0};
    engine::Vec3 size{0};
    float yaw = 0;
    engine::Color color;
    BuildingStyle style = BuildingStyle::FlatRoof;
    uint32_t windowsSeed = 0;
    int block = -1;
};

enum class OpenLotKind : uint8_t { Park, Empty };

// Ground inside a block left without a building.
struct OpenLot {
    Rect area;
    OpenLotKind kind = OpenLotKind::Park;
    int block = -1;
};

// Pole lamps stand along the sidewalks and light the street; spot lamps stand on the corners of a
// crossing and light it.
enum class LampKind : uint8_t { Pole, Spot };

struct Lamp {
    engine::Vec3 position{0};  // foot of the post, on the ground
    float yaw = 0;             // the way the light faces
    float lightHeight = 0;
    LampKind kind = LampKind::Pole;
};

// Where a vehicle may be placed: on a lane's centre line, facing its direction of travel.
struct SpawnPoint {
    engine::Vec3 position{0};
    float yaw = 0;
    engine::Quat rotation{1, 0, 0, 0};
    int lane = -1;
};

// Square ground plane centred on `center`.
struct Ground {
    engine::Vec3 center{0};
    float size = 0;
};

struct CityLayout {
    CityParams params;  // as used, after clamping
    Rect bounds;        // the city up to its outer sidewalks
    Ground ground;
    std::vector<Street> streets;
    std::vector<Crossing> crossings;
    std::vector<Crosswalk> crosswalks;  // one over every arm of every crossing
    std::vector<Rect> sidewalks;        // strips along the streets and the corner squares of the crossings
    std::vector<Block> blocks;
    std::vector<Building> buildings;
    std::vector<OpenLot> openLots;
    std::vector<Lamp> lamps;
    std::vector<SpawnPoint> spawnPoints;
    LaneGraph laneGraph;
};

// The colour palettes buildings draw from; every building colour is one of these entries.
const std::vector<std::vector<engine::Color>>& cityPalettes();

// Content hash of a whole layout (every record and the lane graph), for determinism checks.
uint64_t layoutHash(const CityLayout& layout);

// Yaw (radians about +Y) of a direction on the ground: 0 faces +Z, +pi/2 faces +X.
float yawOf(const engine::Vec3& direction);

}  // namespace city
