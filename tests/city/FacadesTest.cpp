/*
 * Checks the day and night facade atlases pixel by pixel, and the wall quads built for three
 * building styles. The atlas test walks both pictures together, strip by strip, so they must have
 * the same size. The mesh test passes a building through buildingTiers and buildingFrame into
 * appendFacade, then holds the triangles against the tiers by area, facing, atlas strip and tint.
 */
#include "city/Facades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "city/CityMeshes.h"

namespace city {
namespace {

using engine::Vec3;

// Plain mean of the three channels, unweighted and without alpha: (0.9, 0.6, 0.3) gives 0.6.
float brightness(engine::Color c) {
    return (c.r + c.g + c.b) / 3.f;
}

// Every strip of the night atlas outside the plant-room strip has lit windows and dark ones, and
// the day atlas is a different, brighter picture of the same layout.
TEST(FacadesTest, NightAtlasHasLitAndDarkWindowsInEveryStrip) {
    const auto day = facadeTexture(false), night = facadeTexture(true);
    ASSERT_EQ(day->width(), night->width());
    ASSERT_EQ(day->height(), night->height());
    const int stripPx = night->height() / kFacadeStrips;
    double dayMean = 0, nightMean = 0;
    for (int s = 0; s < kFacadeStrips; ++s) {
        int lit = 0, dark = 0;
        for (int y = s * stripPx; y < (s + 1) * stripPx; ++y)
            for (int x = 0; x < night->width(); ++x) {
                const float n = brightness(night->pixel(x, y));
                // Pixels from 0.1 to 0.6 count as neither lit nor dark, so blends at window edges
                // cannot satisfy either check.
                lit += n > 0.6f ? 1 : 0;
                dark += n < 0.1f ? 1 : 0;
                nightMean += n;
                dayMean += brightness(day->pixel(x, y));
            }
        EXPECT_GT(dark, 0) << "strip " << s;
        // The last strip is the plant-room one, which has to have dark pixels but may have no lit
        // ones.
        if (s != kFacadeStrips - 1) {
            EXPECT_GT(lit, 40) << "strip " << s << " has lit windows";
        }
    }
    // Both are sums over the same pixels, so their ratio is that of the means without dividing.
    EXPECT_GT(dayMean, nightMean * 3) << "the day atlas is the bright one";
    EXPECT_EQ(day->wrap(), engine::TextureWrap::Repeat) << "u repeats along the facades";
}

// The facade quads cover the sides of every tier exactly once (no wall behind them to fight with),
// face outwards, and stay inside one atlas strip each.
TEST(FacadesTest, FacadeCoversEveryTierSideFacingOut) {
    struct Case {
        BuildingStyle style;
        float yaw;
    };
    for (const Case& c : {Case{BuildingStyle::FlatRoof, 0.f}, Case{BuildingStyle::Stepped, 0.7f},
                          Case{BuildingStyle::Tower, -1.9f}}) {
        Building b;
        b.center = {40, 0, -12};
        b.size = {18, 46, 14};
        b.yaw = c.yaw;
        b.style = c.style;
        b.windowsSeed = 17;
        b.color = {0.8f, 0.6f, 0.5f, 1};
        const std::vector<BuildingTier> tiers = buildingTiers(b);
        engine::Mesh m;
        const float shop = appendFacade(b, tiers, buildingFrame(b), m);
        EXPECT_GT(shop, 2.5f) << "a shop floor of a storey's height";
        ASSERT_EQ(m.positions.size() % 4, 0u);
        ASSERT_EQ(m.colors.size(), m.positions.size());
        float area = 0, expected = 0;
        // Perimeter times height: a tier 18 by 14 and 46 high adds 2 * 32 * 46 = 2944. Tops and
        // undersides are left out, so a roof quad in the mesh would make the area too large.
        for (const BuildingTier& t : tiers) expected += 2 * (t.size.x + t.size.z) * t.size.y;
        const Vec3 centre = b.center;
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            const Vec3 a = m.positions[m.indices[i]], p = m.positions[m.indices[i + 1]],
                       q = m.positions[m.indices[i + 2]];
            // The cross product points to the side given by the winding, and its length is twice
            // the triangle's area.
            const Vec3 front = glm::cross(p - a, q - a);
            area += glm::length(front) * 0.5f;
            // Taken from the building's vertical axis at the triangle's own height, so the vector
            // is horizontal and height cannot hide a wall that faces inwards.
            const Vec3 out = (a + p + q) / 3.f - Vec3{centre.x, (a.y + p.y + q.y) / 3.f, centre.z};
            EXPECT_GT(glm::dot(front, out), 0.f) << "faces out";
            EXPECT_GT(glm::dot(front, m.normals[m.indices[i]]), 0.f) << "normal on the front side";
        }
        EXPECT_NEAR(area, expected, expected * 1e-3f);
        for (size_t i = 0; i < m.uvs.size(); i += 4) {
            // v runs against the strip numbers, hence 1 - v. Truncation puts a v lying exactly on
            // a border into the next strip, so a quad's corners must keep off its far border.
            const int strip = static_cast<int>((1.f - m.uvs[i].y) * kFacadeStrips);
            const int top = static_cast<int>((1.f - m.uvs[i + 2].y) * kFacadeStrips);
            EXPECT_EQ(strip, top) << "one quad, one strip";
            EXPECT_EQ(m.colors[i], b.color) << "tinted with the building's colour";
        }
        // appendFacade adds to the mesh it is given, so the repeat needs an empty one to compare
        // with.
        engine::Mesh again;
        appendFacade(b, tiers, buildingFrame(b), again);
        EXPECT_EQ(again.uvs, m.uvs) << "deterministic in the building's seed";
    }
}

}  // namespace
}  // namespace city
