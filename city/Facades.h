#pragma once
#include <memory>
#include <span>

#include "city/CityLayout.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

namespace city {

struct BuildingTier;

// The facade atlas: horizontal strips one floor high and kFacadeBays window bays wide, repeating
// along u. Strips come in sets per building style (each with several patterns of lit windows at
// night), shop fronts for the ground floor, and a windowless strip for plant rooms. The day and the
// night image share the layout, so one mesh serves both looks; the night one is drawn unlit.
inline constexpr int kFacadeBays = 8;
inline constexpr int kFacadeStrips = 16;
std::shared_ptr<engine::Texture> facadeTexture(bool night);

// Appends the sides of every tier of `b` as one quad per floor and side, mapped onto the atlas and
// tinted with the building's colour, placed by `frame`. Deterministic in the building's windowsSeed.
// Returns the height of the shop floor, 0 when the building has none.
float appendFacade(const Building& b, std::span<const BuildingTier> tiers, const engine::Mat4& frame,
                   engine::Mesh& out);

}  // namespace city
