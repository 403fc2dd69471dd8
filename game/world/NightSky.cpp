#include "game/world/NightSky.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/base/Random.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace {
constexpr float kPi = 3.14159265f;

engine::Vec3 mix(engine::Vec3 a, engine::Vec3 b, float t) {
    return a + (b - a) * t;
}
}  // namespace

std::shared_ptr<engine::Material> makeNightSky(uint64_t seed, engine::Vec3 moonDirection, int width) {
    width = std::clamp(width, 64, 4096);
    const int height = width / 2;
    const float ml = glm::length(moonDirection);
    const engine::Vec3 moon = std::isfinite(ml) && ml > 1e-4f ? moonDirection / ml : engine::Vec3(0, 1, 0);
    const float moonRadius = glm::radians(2.2f);  // larger than life, so it reads on a small screen
    const engine::Vec3 zenith{0.004f, 0.008f, 0.03f}, horizon{0.07f, 0.07f, 0.12f},
        below{0.02f, 0.02f, 0.025f};

    // The panorama as the sky shader reads it: u = atan(x, z) / 2pi + 0.5 and v = 0.5 - asin(y) / pi,
    // where the sky shader's v = 0 is the first stored row: the zenith is the top of the image.
    const auto direction = [&](float px, float py) {
        const float u = (px + 0.5f) / static_cast<float>(width);
        const float v = (py + 0.5f) / static_cast<float>(height);
        const float elevation = (0.5f - v) * kPi;
        const float azimuth = (u - 0.5f) * 2.f * kPi;
        return engine::Vec3(std::cos(elevation) * std::sin(azimuth), std::sin(elevation),
                            std::cos(elevation) * std::cos(azimuth));
    };
    std::vector<engine::Vec3> rgb(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const engine::Vec3 d = direction(static_cast<float>(x), static_cast<float>(y));
            engine::Vec3 c = d.y >= 0.f ? mix(horizon, zenith, std::pow(d.y, 0.45f)) : below;
            // Moonlight scattered round the moon (nothing left of it beyond about a radian).
            const float cosMoon = glm::dot(d, moon);
            if (cosMoon > 0.5f)
                c += engine::Vec3(0.05f, 0.06f, 0.09f) * std::exp(-std::acos(std::min(cosMoon, 1.f)) * 6.f);
            rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = c;
        }

    // Stars: one chance per pixel weighted by the pixel's share of the sphere, so the poles do not crowd.
    engine::Random rng;
    rng.seed(seed);
    const float density = 4e-3f * (2048.f * 1024.f) / static_cast<float>(width * height);
    for (int y = 0; y < height; ++y) {
        const engine::Vec3 row = direction(0.f, static_cast<float>(y));
        if (row.y < 0.02f) continue;
        const float share = std::cos(std::asin(std::clamp(row.y, -1.f, 1.f)));
        for (int x = 0; x < width; ++x) {
            if (rng.range(0.f, 1.f) >= density * share) continue;
            const float haze = std::clamp((row.y - 0.02f) / 0.25f, 0.f, 1.f);
            const float b = std::pow(rng.range(0.f, 1.f), 3.f) * 0.9f + 0.15f;
            const float warm = rng.range(-0.15f, 0.15f);
            const engine::Vec3 star = engine::Vec3(1.f + warm, 1.f, 1.f - warm) * (b * haze);
            auto& px = rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            px += star;
            if (b > 0.7f && x + 1 < width)
                rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + x + 1] += star * 0.4f;
        }
    }
    // The moon last, over the stars behind it, with a soft edge and a little shading.
    const float cosEdge = std::cos(moonRadius * 1.3f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const engine::Vec3 d = direction(static_cast<float>(x), static_cast<float>(y));
            const float cosMoon = glm::dot(d, moon);
            if (cosMoon < cosEdge) continue;
            const float toMoon = std::acos(std::min(cosMoon, 1.f));
            const float disc = std::clamp((moonRadius - toMoon) / (moonRadius * 0.15f), 0.f, 1.f);
            const float mottling = 0.85f + 0.15f * std::sin(d.x * 900.f) * std::cos(d.z * 700.f);
            auto& px = rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            px = mix(px, engine::Vec3(0.95f, 0.94f, 0.86f) * mottling, disc);
        }

    std::vector<uint8_t> bytes(rgb.size() * 4);
    for (size_t i = 0; i < rgb.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            bytes[i * 4 + static_cast<size_t>(k)] =
                static_cast<uint8_t>(std::clamp(rgb[i][k], 0.f, 1.f) * 255.f + 0.5f);
        bytes[i * 4 + 3] = 255;
    }
    auto texture = std::make_shared<engine::Texture>();
    texture->name = "Night sky";
    texture->setPixels(width, height, std::move(bytes));
    texture->setWrap(engine::TextureWrap::Repeat);
    texture->setMipmaps(false);
    auto sky = std::make_shared<engine::Material>("Night sky", engine::ShaderKind::Sky);
    sky->setTexture(texture);
    sky->setColor({1.f, 1.f, 1.f, 1.f});
    return sky;
}
