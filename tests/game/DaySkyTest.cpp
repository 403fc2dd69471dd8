/*
 * Makes a day sky and samples its texture by direction, checking the sun's disc, the mix of blue
 * and cloud, the haze below the horizon, and that one seed gives the same picture again.
 */
#include "game/world/DaySky.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace {

// The pixel the sky shader shows in direction `d` (see the mapping in DaySky.cpp).
engine::Color seen(const engine::Texture& t, engine::Vec3 d) {
    // The direction must have length 1, since asin takes values from -1 to 1. Straight up reads
    // the top row, and +Z the middle column.
    d = glm::normalize(d);
    const float u = std::atan2(d.x, d.z) / (2.f * 3.14159265f) + 0.5f;
    const float v = 0.5f - std::asin(d.y) / 3.14159265f;
    // An angle of exactly half a turn gives u = 1, one column past the edge, so the index is held
    // at the last pixel.
    return t.pixel(std::min(t.width() - 1, static_cast<int>(u * t.width())),
                   std::min(t.height() - 1, static_cast<int>(v * t.height())));
}

TEST(DaySkyTest, SunCloudsAndBlueSkyWhereTheyBelong) {
    const engine::Vec3 sun{0.3f, 0.6f, -0.5f};
    const auto sky = makeDaySky(5, sun, 512);
    ASSERT_EQ(sky->shader(), engine::ShaderKind::Sky);
    const auto& tex = sky->texture();
    ASSERT_TRUE(tex && tex->width() == 512 && tex->height() == 256);
    const engine::Color disc = seen(*tex, sun);
    EXPECT_GT(disc.r + disc.g + disc.b, 2.85f) << "the sun's disc";
    // Over the upper sky, both clear blue and white clouds.
    int blue = 0, cloud = 0, samples = 0;
    for (int i = 0; i < 64; ++i)
        for (int k = 1; k < 8; ++k) {
            const float az = static_cast<float>(i) / 64.f * 6.2831853f,
                        el = 0.15f + 0.18f * static_cast<float>(k);
            const engine::Color c =
                seen(*tex, {std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)});
            blue += c.b > c.r + 0.2f ? 1 : 0;
            cloud += c.r > 0.8f && std::abs(c.b - c.r) < 0.12f ? 1 : 0;
            ++samples;
        }
    // Of the 448 samples, more than 89 must be blue and more than 22 cloud.
    EXPECT_GT(blue, samples / 5);
    EXPECT_GT(cloud, samples / 20);
    const engine::Color ground = seen(*tex, {0.2f, -0.6f, 0.5f});
    const engine::Color horizon = seen(*tex, {0.2f, 0.01f, 0.5f});
    EXPECT_LT(std::abs(ground.g - horizon.g), 0.1f)
        << "below the horizon: haze close to the horizon's colour";

    const auto same = makeDaySky(5, sun, 512), other = makeDaySky(6, sun, 512);
    EXPECT_EQ(same->texture()->pixels(), tex->pixels());
    EXPECT_NE(other->texture()->pixels(), tex->pixels());
}

}  // namespace
