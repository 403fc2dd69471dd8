#pragma once
#include <memory>

#include "engine/base/Math.h"

namespace city {
struct CityLayout;
}
namespace engine {
class Texture;
}

// The city's map picture, drawn once from its layout: ground, blocks, parks, sidewalks and the
// carriageways, north (+Z) up. `area` is the world rectangle it covers (x = X, y = Z).
struct CityMapImage {
    std::shared_ptr<engine::Texture> texture;
    engine::Vec2 areaMin{0, 0};
    engine::Vec2 areaMax{0, 0};
    float metresPerPixel = 1;
};

CityMapImage renderCityMap(const city::CityLayout& layout, float metresPerPixel = 2.f);
