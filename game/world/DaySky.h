#pragma once
#include <cstdint>
#include <memory>

#include "engine/base/Math.h"

namespace engine {
class Material;
}

// A day skybox: a panorama of a blue sky paling to the horizon, the sun as a bright disc with a glow
// in `sunDirection` (towards the sun), and fair-weather clouds on a layer above the city that thin out
// towards the horizon; below the horizon the haze of distant land. The same seed draws the same clouds.
std::shared_ptr<engine::Material> makeDaySky(uint64_t seed, engine::Vec3 sunDirection, int width = 1024);
