#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Component.h"

namespace engine {

// One vertex of a UI element's mesh: its position in window pixels and its 8-bit RGBA colour.
struct UiVertex {
    Vec2 position{0};
    std::array<uint8_t, 4> color{255, 255, 255, 255};
};

// Rewrites the mesh of the UI element on its object whenever the UI lays it out (each frame). An
// image's mesh is its quad: bottom-left, top-left, top-right, bottom-right, each in the image's colour;
// the colours it leaves there are drawn blended across the quad. Effects run in component order.
class MeshEffect : public Component {
public:
    virtual void ModifyMesh(std::vector<UiVertex>& vertices) = 0;
};

// Colours between 0..1 floats and 8-bit channels, rounded.
std::array<uint8_t, 4> toBytes(Color c);
Color fromBytes(const std::array<uint8_t, 4>& c);

}  // namespace engine
