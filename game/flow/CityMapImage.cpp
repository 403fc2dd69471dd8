/*
 * Paints top-down map pictures into a pixel buffer and wraps them as a texture with the world
 * rectangle they cover. Both render functions work out a padded area, size a Canvas from it, paint
 * from the ground up and end in finish(). Later paint replaces earlier pixels without blending, so
 * the drawing order decides what shows.
 */
#include "game/flow/CityMapImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "city/CityLayout.h"
#include "engine/render/Texture.h"

namespace {
// A picture in the making: `min` is the world's south-west corner, `mpp` the metres per pixel, and
// `px` holds four bytes per pixel, row by row.
struct Canvas {
    int w, h;
    engine::Vec2 min;
    float mpp;
    std::vector<uint8_t> px;

    // Edges round outwards, so a thin rectangle still gets painted. At 2 metres per pixel with
    // `min.x` 0, a span of 3..7 gives columns 1 to 3. Parts outside the canvas are cut off, and a
    // rectangle wholly outside leaves an empty loop.
    void fill(const city::Rect& r, engine::Color c) {
        // Row 0 is the north edge (largest Z).
        const int x0 = std::max(0, static_cast<int>(std::floor((r.min.x - min.x) / mpp)));
        const int x1 = std::min(w, static_cast<int>(std::ceil((r.max.x - min.x) / mpp)));
        const float top = min.y + static_cast<float>(h) * mpp;
        const int y0 = std::max(0, static_cast<int>(std::floor((top - r.max.y) / mpp)));
        const int y1 = std::min(h, static_cast<int>(std::ceil((top - r.min.y) / mpp)));
        const uint8_t rgba[4] = {static_cast<uint8_t>(c.r * 255.f), static_cast<uint8_t>(c.g * 255.f),
                                 static_cast<uint8_t>(c.b * 255.f), static_cast<uint8_t>(c.a * 255.f)};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                std::copy(rgba, rgba + 4, &px[(static_cast<size_t>(y) * w + x) * 4]);
    }
};
}  // namespace

namespace {
// The last step for a canvas, as its pixel buffer is handed over here. The far corner comes from
// the pixel counts, not the requested bounds, so that world positions match the picture: 101
// metres at 2 per pixel need 51 pixels and cover 102 metres.
CityMapImage finish(Canvas& c, engine::Vec2 min, float mpp) {
    CityMapImage out;
    out.texture = std::make_shared<engine::Texture>();
    out.texture->setPixels(c.w, c.h, std::move(c.px));
    out.texture->setWrap(engine::TextureWrap::Clamp);
    out.texture->setMipmaps(false);
    out.texture->name = "Map";
    out.areaMin = min;
    out.areaMax = {min.x + static_cast<float>(c.w) * mpp, min.y + static_cast<float>(c.h) * mpp};
    out.metresPerPixel = mpp;
    return out;
}
}  // namespace

CityMapImage renderTrackMap(std::span<const engine::Vec3> centre, float halfWidth, float metresPerPixel) {
    // The floor also keeps a zero or negative scale out of the divisions below.
    const float mpp = std::max(0.25f, metresPerPixel);
    engine::Vec2 lo{0, 0}, hi{0, 0};
    // The first point replaces the zero start values; otherwise a track far from the origin would
    // stretch its box to reach it.
    for (size_t i = 0; i < centre.size(); ++i) {
        const engine::Vec2 p{centre[i].x, centre[i].z};
        lo = i == 0 ? p : glm::min(lo, p);
        hi = i == 0 ? p : glm::max(hi, p);
    }
    // Half the road's width plus 30 metres of grass around the outermost centre points.
    const float margin = halfWidth + 30.f;
    const engine::Vec2 min = lo - engine::Vec2(margin), max = hi + engine::Vec2(margin);
    const int w =
        std::clamp(static_cast<int>(std::ceil((max.x - min.x) / mpp)), 1, engine::Texture::kMaxSize);
    const int h =
        std::clamp(static_cast<int>(std::ceil((max.y - min.y) / mpp)), 1, engine::Texture::kMaxSize);
    Canvas c{w, h, min, mpp, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    c.fill({min, max}, {0.2f, 0.36f, 0.2f, 0.92f});
    const float top = min.y + static_cast<float>(h) * mpp;
    const uint8_t road[4] = {26, 28, 33, 255};
    // Each segment paints the pixels within `halfWidth` of it, scanning only its own box.
    for (size_t i = 0; i < centre.size() && centre.size() > 1; ++i) {
        const engine::Vec2 a{centre[i].x, centre[i].z};
        // The modulo joins the last point to the first and closes the loop. A single point draws
        // no road.
        const engine::Vec2 b{centre[(i + 1) % centre.size()].x, centre[(i + 1) % centre.size()].z};
        const engine::Vec2 bmin = glm::min(a, b) - engine::Vec2(halfWidth),
                           bmax = glm::max(a, b) + engine::Vec2(halfWidth);
        const int x0 = std::max(0, static_cast<int>((bmin.x - min.x) / mpp));
        const int x1 = std::min(w, static_cast<int>((bmax.x - min.x) / mpp) + 1);
        const int y0 = std::max(0, static_cast<int>((top - bmax.y) / mpp));
        const int y1 = std::min(h, static_cast<int>((top - bmin.y) / mpp) + 1);
        const engine::Vec2 ab = b - a;
        // Two equal neighbouring points would otherwise divide by zero; they paint a disc instead.
        const float len2 = std::max(1e-6f, glm::dot(ab, ab));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // The pixel's centre in world coordinates, with rows counted down from the north
                // edge.
                const engine::Vec2 p{min.x + (static_cast<float>(x) + 0.5f) * mpp,
                                     top - (static_cast<float>(y) + 0.5f) * mpp};
                // How far along the segment the nearest point lies. Clamping to 0..1 measures from
                // the ends beyond them, which rounds the road's joints.
                const float t = std::clamp(glm::dot(p - a, ab) / len2, 0.f, 1.f);
                if (glm::distance(p, a + ab * t) <= halfWidth)
                    std::copy(road, road + 4, &c.px[(static_cast<size_t>(y) * w + x) * 4]);
            }
    }
    return finish(c, min, mpp);
}

// Works like renderTrackMap(), but from rectangles: ground first, then lots and parks, and the
// roads last. Open lots of other kinds keep the ground colour.
CityMapImage renderCityMap(const city::CityLayout& layout, float metresPerPixel) {
    const float margin = 20.f;
    const engine::Vec2 min = layout.bounds.min - engine::Vec2(margin);
    const engine::Vec2 max = layout.bounds.max + engine::Vec2(margin);
    const float mpp = std::max(0.25f, metresPerPixel);
    const int w =
        std::clamp(static_cast<int>(std::ceil((max.x - min.x) / mpp)), 1, engine::Texture::kMaxSize);
    const int h =
        std::clamp(static_cast<int>(std::ceil((max.y - min.y) / mpp)), 1, engine::Texture::kMaxSize);
    Canvas c{w, h, min, mpp, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    c.fill({min, max}, {0.16f, 0.2f, 0.17f, 0.92f});
    for (const city::Block& b : layout.blocks)
        c.fill(b.lot,
               b.park ? engine::Color{0.22f, 0.42f, 0.24f, 1.f} : engine::Color{0.42f, 0.4f, 0.37f, 1.f});
    for (const city::OpenLot& lot : layout.openLots)
        if (lot.kind == city::OpenLotKind::Park) c.fill(lot.area, {0.24f, 0.45f, 0.25f, 1.f});
    // Crossings first: their corner squares are sidewalks drawn over them.
    for (const city::Crossing& x : layout.crossings) c.fill(x.area(), {0.1f, 0.11f, 0.13f, 1.f});
    for (const city::Rect& s : layout.sidewalks) c.fill(s, {0.58f, 0.58f, 0.56f, 1.f});
    // Drawn last, so a carriageway covers any sidewalk pixels that the outward rounding spilled
    // onto it.
    for (const city::Street& s : layout.streets) c.fill(s.road(), {0.1f, 0.11f, 0.13f, 1.f});

    return finish(c, min, mpp);
}
