#pragma once
#include <cstdint>

namespace city {

// Inputs of the generator. Lengths in metres. Out-of-range values are clamped by the generator
// (with a logged error), so any value here is safe to pass.
struct CityParams {
    uint64_t seed = 1;
    int blocksX = 8;
    int blocksZ = 8;
    float blockSize = 110;  // buildable square of a block, inside its sidewalks
    float laneWidth = 3.5f;
    int lanesPerDirection = 2;
    float sidewalkWidth = 3;
    float lampSpacing = 30;     // distance between pole lamps along a sidewalk
    float poleLightHeight = 8;  // light height of the pole lamps along streets
    float spotLightHeight = 6;  // light height of the spot lamps at crossings
    float groundMargin = 100;   // ground reaches this far beyond the outer sidewalks
};

}  // namespace city
