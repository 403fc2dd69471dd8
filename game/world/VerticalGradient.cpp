/*
 * Multiplies a vertical colour blend into the vertices of a UI mesh, in place and only while the
 * effect is enabled.
 */
#include "game/world/VerticalGradient.h"

#include <algorithm>

void VerticalGradient::ModifyMesh(std::vector<engine::UiVertex>& vertices) {
    if (!enabled()) return;
    // Quad order: bottom-left, top-left, top-right, bottom-right.
    constexpr float kWeight[4] = {0.f, 1.f, 1.f, 0.f};
    // Meshes with fewer than four vertices, even empty ones, are handled too.
    const size_t n = std::min<size_t>(vertices.size(), 4);
    for (size_t i = 0; i < n; ++i) {
        const float w = std::clamp(kWeight[i], 0.f, 1.f);
        const engine::Color own = engine::fromBytes(vertices[i].color);
        const engine::Color c{bottomColor.r + (topColor.r - bottomColor.r) * w,
                              bottomColor.g + (topColor.g - bottomColor.g) * w,
                              bottomColor.b + (topColor.b - bottomColor.b) * w,
                              bottomColor.a + (topColor.a - bottomColor.a) * w};
        // Multiplied per channel, alpha included: an own alpha of 0.5 under a gradient alpha of
        // 0.5 gives 0.25.
        vertices[i].color = engine::toBytes({c.r * own.r, c.g * own.g, c.b * own.b, c.a * own.a});
    }
}
