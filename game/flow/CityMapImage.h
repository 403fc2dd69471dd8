#pragma once
#include <memory>
#include <span>

#include "engine/base/Math.h"

namespace city {
struct CityLayout;
}
namespace engine {
class Texture;
}

// A scene's map picture, drawn once when the scene is built: for the city from its layout (ground,
// blocks, parks, sidewalks and carriageways), for a race track from its centre line. North (+Z) is up;
// `areaMin`..`areaMax` is the world rectangle it covers (x = X, y = Z).
struct CityMapImage {
    std::shared_ptr<engine::Texture> texture;
    engine::Vec2 areaMin{0, 0};
    engine::Vec2 areaMax{0, 0};
    float metresPerPixel = 1;
};

CityMapImage renderCityMap(const city::CityLayout& layout, float metresPerPixel = 2.f);
// A race track's map picture: grass with the closed road along `centreLine`, `halfWidth` to each side.
CityMapImage renderTrackMap(std::span<const engine::Vec3> centreLine, float halfWidth,
                            float metresPerPixel = 2.f);
