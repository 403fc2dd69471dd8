/*
 * Converts colours between float and 8-bit channels for the mesh effects.
 */
#include "engine/ui/MeshEffect.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Non-finite input, even +infinity, becomes 0; 0.5 gives 127.5, which rounds to 128.
uint8_t byte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(std::isfinite(v) ? v : 0.f, 0.f, 1.f) * 255.f));
}
}  // namespace

std::array<uint8_t, 4> toBytes(Color c) {
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

Color fromBytes(const std::array<uint8_t, 4>& c) {
    return {c[0] / 255.f, c[1] / 255.f, c[2] / 255.f, c[3] / 255.f};
}

}  // namespace engine
