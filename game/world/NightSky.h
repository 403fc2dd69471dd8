#pragma once
#include <cstdint>
#include <memory>

#include "engine/base/Math.h"

namespace engine {
class Material;
}

// A night skybox: a panorama of a dark sky that pales towards the city's glow at the horizon, a few
// thousand stars (spread evenly over the sphere, fading into the haze) and the moon, a lit disc with a
// halo, seen in `moonDirection` (towards the moon). The same seed draws the same sky.
std::shared_ptr<engine::Material> makeNightSky(uint64_t seed, engine::Vec3 moonDirection, int width = 2048);
