/*
 * Paints one image of small wall cells and covers building walls with quads that take their look
 * from it. On the image side, bayOf draws the random look of each cell and texel colours its
 * pixels. On the mesh side, appendFacade cuts each tier into floors and sides, picks a strip per
 * floor and hands the corners to quad. The two sides meet in the strip numbering and in the row
 * order that stripV turns into v, so a change to the layout constants touches both.
 */
#include "city/Facades.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "city/CityMeshes.h"
#include "engine/base/Random.h"

namespace city {
namespace {

using engine::Color;
using engine::Mat4;
using engine::Vec2;
using engine::Vec3;

// paneOf and texel hold literal pixel positions made for a cell of 32 by 32, so the cell size
// cannot change without them.
constexpr int kBayPx = 32;
constexpr int kStripPx = 32;
constexpr int kWidth = kFacadeBays * kBayPx;
constexpr int kHeight = kFacadeStrips * kStripPx;
constexpr int kVariants = 4;    // lit-window patterns per style
constexpr int kShopStrip = 12;  // three shop-front strips from here
constexpr int kShopStrips = 3;
// Three style sets of kVariants strips fill 0 to 11, the shops 12 to 14, and this strip makes 16
// in all, the value of kFacadeStrips; these numbers have to change together.
constexpr int kPlainStrip = 15;
constexpr uint64_t kAtlasSeed = 0x5eedfacade;

enum class Kind { Flats, Offices, Glass, Shops, Plain };

// The plain strip is tested first because 15 also passes the shop test. The cast relies on the
// order of Kind: strip 6 gives 6 / 4 = 1, Offices.
Kind kindOf(int strip) {
    if (strip == kPlainStrip) return Kind::Plain;
    if (strip >= kShopStrip) return Kind::Shops;
    return static_cast<Kind>(strip / kVariants);
}

Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.f};
}
Color scaled(Color c, float s) {
    return {c.r * s, c.g * s, c.b * s, 1.f};
}

// One window pane of a bay: where it is, and what stands behind it.
struct Pane {
    int x0, y0, x1, y1;  // inclusive, in the bay's pixels (y down)
};

Pane paneOf(Kind k) {
    switch (k) {
        case Kind::Flats:
            return {9, 7, 22, 22};
        case Kind::Offices:
            return {4, 6, 27, 24};
        case Kind::Glass:
            return {1, 2, 30, 29};
        case Kind::Shops:
            return {2, 8, 29, 31};
        case Kind::Plain:
            break;
    }
    return {0, 0, -1, -1};
}

// The look of one bay, drawn the same in both images so the lit windows match the day's blinds.
struct Bay {
    bool lit = false;
    float blinds = 0;  // share of the pane covered from the top
    Color light{1, 1, 1};
    bool door = false;
    bool shutter = false;  // a closed shop at night
    Color sign{1, 1, 1};
    std::array<Color, 3> goods{};
};

// Nothing here knows whether the day or the night image is being painted, which keeps the two in
// step. The blinds take a second draw only when the first is below 0.35, and any draw added here
// shifts all the bays after it.
Bay bayOf(engine::Random& rng, int strip, int bay) {
    static const Color kLights[] = {
        {1.f, 0.82f, 0.5f}, {1.f, 0.92f, 0.72f}, {0.82f, 0.9f, 1.f}, {0.98f, 0.72f, 0.42f}};
    static const Color kSigns[] = {
        {1.f, 0.35f, 0.3f}, {0.35f, 0.8f, 1.f}, {1.f, 0.85f, 0.3f}, {0.5f, 1.f, 0.5f}, {1.f, 0.5f, 0.9f}};
    static const float kLitShare[kVariants] = {0.22f, 0.38f, 0.55f, 0.3f};
    Bay b;
    const Kind k = kindOf(strip);
    const float litShare = k == Kind::Shops ? 0.75f : kLitShare[strip % kVariants];
    b.lit = rng.value() < litShare;
    b.blinds = rng.value() < 0.35f ? rng.range(0.2f, 0.7f) : 0.f;
    b.light = scaled(kLights[rng.range(0, 4)], rng.range(0.7f, 1.f));
    b.door = k == Kind::Shops && (bay % 4 == 1);
    b.shutter = k == Kind::Shops && !b.lit;
    b.sign = kSigns[rng.range(0, 5)];
    for (Color& g : b.goods) g = {rng.range(0.2f, 0.9f), rng.range(0.2f, 0.9f), rng.range(0.2f, 0.9f), 1.f};
    return b;
}

// Works from the outside in, each test returning: plain wall, shop sign, wall and sill around the
// frame, frame and mullion, then what fills the pane. x and y are pixels in the cell with y down;
// grain only reaches the day wall.
Color texel(Kind k, const Bay& bay, int x, int y, bool night, float grain) {
    const Color wall = night ? Color{0.06f, 0.06f, 0.07f} : Color{0.9f + grain, 0.9f + grain, 0.9f + grain};
    if (k == Kind::Plain) {
        const bool louvre = y % 4 == 3;
        return louvre ? scaled(wall, 0.7f) : wall;
    }
    // Halving x groups the columns in pairs and the even pairs are kept, so 8-9, 12-13, 16-17,
    // 20-21 and 24-25 become five letters.
    if (k == Kind::Shops && y < 6) {
        // The sign band over the shop windows; glowing letters at night.
        const bool letters = y >= 2 && y <= 3 && x >= 6 && x <= 25 && (x / 2) % 2 == 0;
        if (night) return letters && bay.lit ? bay.sign : Color{0.08f, 0.08f, 0.09f};
        return letters ? scaled(bay.sign, 0.8f) : Color{0.96f, 0.96f, 0.96f};
    }
    const Pane p = paneOf(k);
    const bool inFrame = x >= p.x0 - 1 && x <= p.x1 + 1 && y >= p.y0 - 1 && y <= p.y1 + 1;
    if (!inFrame) {
        if (k == Kind::Flats && y >= p.y1 + 2 && y <= p.y1 + 3 && x >= p.x0 - 2 && x <= p.x1 + 2)
            return night ? Color{0.08f, 0.08f, 0.08f} : Color{0.72f, 0.72f, 0.7f};  // sill
        if (k == Kind::Glass) return night ? Color{0.04f, 0.05f, 0.07f} : Color{0.6f, 0.63f, 0.68f};
        return wall;
    }
    const bool pane = x >= p.x0 && x <= p.x1 && y >= p.y0 && y <= p.y1;
    const bool mullion = k == Kind::Glass ? (x == 15 || x == 16) : k == Kind::Offices && (x == 15 || x == 16);
    if (!pane || mullion) return night ? Color{0.05f, 0.05f, 0.06f} : Color{0.55f, 0.56f, 0.58f};
    const float t = static_cast<float>(y - p.y0) / static_cast<float>(std::max(1, p.y1 - p.y0));
    if (k == Kind::Shops) {
        if (bay.door && x >= 11 && x <= 20 && y >= 10)
            return night ? (bay.lit ? Color{0.55f, 0.45f, 0.3f} : Color{0.03f, 0.03f, 0.03f})
                         : Color{0.2f, 0.17f, 0.14f};
        if (night && bay.shutter)
            return (y % 3 == 0) ? Color{0.07f, 0.07f, 0.07f} : Color{0.13f, 0.13f, 0.14f};
        // Goods on shelves in the lower half of the window.
        const bool shelf = y >= 21 && ((x / 5) % 2 == 0);
        // The shelf blocks cover columns 2-4, 10-14 and 20-24, and x / 10 makes these 0, 1 and 2,
        // so each block has its own colour.
        const Color goods = bay.goods[static_cast<size_t>((x / 10) % 3)];
        if (night) return shelf ? scaled(goods, 0.6f) : Color{1.f, 0.9f, 0.7f};
        return shelf ? scaled(goods, 0.8f) : mix(Color{0.5f, 0.58f, 0.64f}, Color{0.28f, 0.3f, 0.33f}, t);
    }
    // Blinds of 0 cover nothing, as t starts at 0. With 0.5 on a Flats pane, rows 7 to 14 are
    // covered, 8 of its 16.
    const bool covered = t < bay.blinds;
    if (night) {
        if (!bay.lit) return mix(Color{0.05f, 0.06f, 0.09f}, Color{0.02f, 0.025f, 0.04f}, t);
        return covered ? scaled(bay.light, 0.6f) : bay.light;
    }
    if (covered) return Color{0.72f, 0.68f, 0.6f};
    // Glass mirrors the sky: light at the top of a pane, darker towards the sill.
    return k == Kind::Glass ? mix(Color{0.62f, 0.72f, 0.82f}, Color{0.34f, 0.42f, 0.52f}, t)
                            : mix(Color{0.52f, 0.6f, 0.7f}, Color{0.24f, 0.29f, 0.36f}, t);
}

// Counter-clockwise corners as seen from outside: bottom left, bottom right, top right, top left.
void quad(engine::Mesh& m, const std::array<Vec3, 4>& p, Vec3 normal, const std::array<Vec2, 4>& uv,
          Color tint) {
    const auto base = static_cast<uint32_t>(m.positions.size());
    for (size_t i = 0; i < 4; ++i) {
        m.positions.push_back(p[i]);
        m.normals.push_back(normal);
        m.uvs.push_back(uv[i]);
        m.colors.push_back(tint);
    }
    // Front faces have cross(b - a, c - a) along the normal.
    const bool flip = glm::dot(glm::cross(p[1] - p[0], p[2] - p[0]), normal) < 0.f;
    const uint32_t order[] = {0, 1, 2, 0, 2, 3};
    // On the +Z side from appendFacade the bottom edge runs towards -X, so before the frame turns
    // it the cross product points to -Z and this order is taken.
    const uint32_t flipped[] = {0, 2, 1, 0, 3, 2};
    for (uint32_t i : flip ? flipped : order) m.indices.push_back(base + i);
}

struct StyleOf {
    int firstStrip;
    float bay;
};
StyleOf styleOf(BuildingStyle s) {
    switch (s) {
        case BuildingStyle::FlatRoof:
            return {0, 2.8f};
        case BuildingStyle::Stepped:
            return {kVariants, 3.4f};
        case BuildingStyle::Tower:
            return {2 * kVariants, 3.f};
    }
    return {0, 3.f};
}

// Returns the v of the strip's bottom edge in x and of its top edge in y. Strips count down from
// the top of the image while v grows upwards: strip 12 spans 0.1875 to 0.25 before the inset.
Vec2 stripV(int strip) {
    // Half a texel in from the strip's edges, so the neighbouring strip never bleeds in.
    const float h = 1.f / kFacadeStrips, e = 0.5f / kHeight;
    const float top = 1.f - static_cast<float>(strip) * h;
    return {top - h + e, top - e};
}

}  // namespace

std::shared_ptr<engine::Texture> facadeTexture(bool night) {
    auto tex = std::make_shared<engine::Texture>(kWidth, kHeight);
    tex->name = night ? "Facade Atlas (night)" : "Facade Atlas";
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    engine::Random rng(kAtlasSeed);
    // Grain has its own generator, so the number of pixels in a cell has no effect on the looks
    // that bayOf draws.
    engine::Random grainRng(kAtlasSeed + 1);
    for (int s = 0; s < kFacadeStrips; ++s) {
        const Kind k = kindOf(s);
        for (int bay = 0; bay < kFacadeBays; ++bay) {
            Bay b = bayOf(rng, s, bay);
            // Every pattern keeps at least one lit and one dark window, so no floor reads as empty.
            if (bay == (s * 3) % kFacadeBays) b.lit = true;
            // The dark bay lies four places from the lit one out of eight, so the two never
            // coincide: strip 5 lights bay 7 and darkens bay 3. The comma puts both assignments
            // under the if.
            if (bay == (s * 3 + 4) % kFacadeBays) b.lit = false, b.shutter = kindOf(s) == Kind::Shops;
            for (int y = 0; y < kStripPx; ++y)
                for (int x = 0; x < kBayPx; ++x) {
                    const float grain = grainRng.range(-0.03f, 0.03f);
                    const Color c = texel(k, b, x, y, night, grain);
                    // Rows run top down from strip 0, the order stripV counts on. Strip 1, bay 2
                    // starts at 4 * (32 * 256 + 64) = 33024.
                    const size_t at = 4 * (static_cast<size_t>(s * kStripPx + y) * kWidth +
                                           static_cast<size_t>(bay * kBayPx + x));
                    rgba[at + 0] = static_cast<uint8_t>(std::clamp(c.r, 0.f, 1.f) * 255.f + 0.5f);
                    rgba[at + 1] = static_cast<uint8_t>(std::clamp(c.g, 0.f, 1.f) * 255.f + 0.5f);
                    rgba[at + 2] = static_cast<uint8_t>(std::clamp(c.b, 0.f, 1.f) * 255.f + 0.5f);
                    rgba[at + 3] = 255;
                }
        }
    }
    tex->setPixels(kWidth, kHeight, std::move(rgba));
    // The u coordinates from appendFacade run past 1, so the image has to repeat sideways.
    tex->setWrap(engine::TextureWrap::Repeat);
    return tex;
}

float appendFacade(const Building& b, std::span<const BuildingTier> tiers, const Mat4& frame,
                   engine::Mesh& out) {
    float shopHeight = 0.f;
    // All choices for a building come from this one generator in loop order, so an added draw or a
    // new order of the sides changes how existing seeds look.
    engine::Random rng(b.windowsSeed ^ 0xFACADEull);
    const StyleOf style = styleOf(b.style);
    const float floorHeight = rng.range(3.1f, 4.f);
    const int shopSet = rng.range(0, kShopStrips);
    const glm::mat3 turn(frame);
    for (size_t ti = 0; ti < tiers.size(); ++ti) {
        const BuildingTier& t = tiers[ti];
        const float bottom = t.center.y - t.size.y * 0.5f;
        const bool plantRoom = b.style == BuildingStyle::Tower && ti > 0;
        // Whole floors are fitted to the tier: 20 m at 3.5 m a floor is 5.7, so it gets 6 floors
        // of 3.33 m. A tier too low for one floor still gets one.
        const int floors =
            std::max(1, static_cast<int>(std::lround(t.size.y / (plantRoom ? 3.f : floorHeight))));
        const float fh = t.size.y / static_cast<float>(floors);
        // The same condition picks the shop strip below; a ground tier of a single floor has no
        // shop, and the result stays 0.
        if (ti == 0 && floors > 1) shopHeight = fh;
        const Vec3 half = t.size * 0.5f;
        // Each side: its outward normal and the axis along it.
        const std::array<std::pair<Vec3, Vec3>, 4> sides = {std::pair{Vec3{0, 0, 1}, Vec3{-1, 0, 0}},
                                                            {Vec3{0, 0, -1}, Vec3{1, 0, 0}},
                                                            {Vec3{1, 0, 0}, Vec3{0, 0, 1}},
                                                            {Vec3{-1, 0, 0}, Vec3{0, 0, -1}}};
        for (const auto& [n, along] : sides) {
            const float width = std::abs(glm::dot(along, t.size));
            const float depth = std::abs(glm::dot(n, half));
            // Whole bays are stretched to the wall so that no window is cut at a corner: 15 m at
            // 2.8 m gives 5 bays of 3 m.
            const int bays = std::max(1, static_cast<int>(std::lround(width / style.bay)));
            // Drawn once per side, so the bays line up from floor to floor. Starting at bay 6,
            // five bays run from 0.75 to 1.375.
            const float u0 = static_cast<float>(rng.range(0, kFacadeBays)) / kFacadeBays;
            const float u1 = u0 + static_cast<float>(bays) / kFacadeBays;
            const Vec3 mid = Vec3{t.center.x, 0, t.center.z} + n * depth;
            const Vec3 left = mid - along * (width * 0.5f), right = mid + along * (width * 0.5f);
            for (int f = 0; f < floors; ++f) {
                // Drawn even when the strip is replaced below, so the later draws do not depend on
                // which floors are replaced.
                int strip = style.firstStrip + rng.range(0, kVariants);
                if (plantRoom)
                    strip = kPlainStrip;
                else if (ti == 0 && f == 0 && floors > 1)
                    strip = kShopStrip + shopSet;
                const Vec2 v = stripV(strip);
                const float y0 = bottom + fh * static_cast<float>(f), y1 = y0 + fh;
                const std::array<Vec3, 4> corners = {Vec3(frame * engine::Vec4(left.x, y0, left.z, 1.f)),
                                                     Vec3(frame * engine::Vec4(right.x, y0, right.z, 1.f)),
                                                     Vec3(frame * engine::Vec4(right.x, y1, right.z, 1.f)),
                                                     Vec3(frame * engine::Vec4(left.x, y1, left.z, 1.f))};
                quad(out, corners, glm::normalize(turn * n),
                     {Vec2{u0, v.x}, Vec2{u1, v.x}, Vec2{u1, v.y}, Vec2{u0, v.y}}, b.color);
            }
        }
    }
    return shopHeight;
}

}  // namespace city
