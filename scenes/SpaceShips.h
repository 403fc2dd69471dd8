#pragma once
#include <vector>

#include "engine/base/Math.h"

namespace city {
struct CityLayout;
}
namespace engine {
class GameObject;
}

namespace scenes {

// The city's sky: a saucer that comes in over the start and crashes in a park some way off, another
// that crosses high over the city and leaves it at the border, the border itself (triggers tagged
// "border" around the play area) and the "Terrain" tag on the city's ground and pavements.
// Returns the crashing ship.
engine::GameObject* addSpaceShips(const city::CityLayout& layout, engine::GameObject& cityRoot,
                                  engine::Vec3 playerStart);

// Where the crashing ship comes down and the way it comes in: a park (else a wide open lot, else a
// crossing) near `distance` metres from the start, reached down a glide slope that clears every
// building, from over the start where it can. `clear` is false when no such way was found.
struct ShipApproach {
    engine::Vec3 site;
    engine::Vec3 outwards;  // from the site back along the way in, on the ground plane
    float glideSlope;       // degrees
    bool clear;
};
ShipApproach planShipApproach(const city::CityLayout& layout, engine::Vec3 playerStart);
// The candidate sites, best first.
std::vector<engine::Vec3> shipCrashSites(const city::CityLayout& layout, engine::Vec3 from,
                                         float distance = 260.f);

}  // namespace scenes
