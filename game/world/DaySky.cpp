#include "game/world/DaySky.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace {
constexpr float kPi = 3.14159265f;

engine::Vec3 mix(engine::Vec3 a, engine::Vec3 b, float t) {
    return a + (b - a) * t;
}

// Value noise on an integer lattice hashed with the seed; smooth between lattice points.
class Noise {
public:
    explicit Noise(uint64_t seed) : seed_(seed) {}
    float at(float x, float y) const {
        const float fx = std::floor(x), fy = std::floor(y);
        const auto ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
        const float tx = smooth(x - fx), ty = smooth(y - fy);
        const float a = lattice(ix, iy), b = lattice(ix + 1, iy), c = lattice(ix, iy + 1),
                    d = lattice(ix + 1, iy + 1);
        return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
    }
    // Four octaves, about 0..1.
    float fbm(float x, float y) const {
        float sum = 0, amp = 0.5f;
        for (int o = 0; o < 4; ++o) {
            sum += amp * at(x, y);
            x = x * 2.03f + 17.f;
            y = y * 2.03f - 5.f;
            amp *= 0.5f;
        }
        return sum / 0.9375f;
    }

private:
    static float smooth(float t) { return t * t * (3.f - 2.f * t); }
    float lattice(int64_t x, int64_t y) const {
        uint64_t h = seed_ ^ (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^
                     (static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full);
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        h ^= h >> 31;
        return static_cast<float>(h >> 40) / static_cast<float>(1ull << 24);
    }
    uint64_t seed_;
};
}  // namespace

std::shared_ptr<engine::Material> makeDaySky(uint64_t seed, engine::Vec3 sunDirection, int width) {
    width = std::clamp(width, 64, 4096);
    const int height = width / 2;
    const float sl = glm::length(sunDirection);
    const engine::Vec3 sun = std::isfinite(sl) && sl > 1e-4f ? sunDirection / sl : engine::Vec3(0, 1, 0);
    // Below the horizon the haze of the distant land, as the fog paints it, so a view from high up
    // fades into the sky instead of ending at a line.
    const engine::Vec3 zenith{0.22f, 0.42f, 0.82f}, horizon{0.74f, 0.84f, 0.95f}, below{0.72f, 0.8f, 0.88f};
    const Noise noise(seed);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        // The sky shader reads u = atan(x, z) / 2pi + 0.5 and v = 0.5 - asin(y) / pi, v = 0 the first
        // stored row: the zenith is the top of the image.
        const float elevation = (0.5f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height)) * kPi;
        for (int x = 0; x < width; ++x) {
            const float azimuth =
                ((static_cast<float>(x) + 0.5f) / static_cast<float>(width) - 0.5f) * 2.f * kPi;
            const engine::Vec3 d(std::cos(elevation) * std::sin(azimuth), std::sin(elevation),
                                 std::cos(elevation) * std::cos(azimuth));
            engine::Vec3 c = d.y >= 0.f ? mix(horizon, zenith, std::pow(d.y, 0.5f)) : below;
            const float cosSun = glm::dot(d, sun);
            // Glow round the sun, then the clouds on a layer seen in perspective, then the disc.
            c += engine::Vec3(0.35f, 0.3f, 0.2f) * std::pow(std::max(cosSun, 0.f), 24.f);
            if (d.y > 0.02f) {
                const float px = d.x / d.y * 1.6f, pz = d.z / d.y * 1.6f;
                const float n = noise.fbm(px, pz);
                const float cover = std::clamp((n - 0.52f) / 0.18f, 0.f, 1.f);
                const float fade = std::clamp((d.y - 0.02f) / 0.2f, 0.f, 1.f);
                // Lit tops towards the sun, a greyer belly where the cloud is thick.
                const float thick = std::clamp((n - 0.6f) / 0.25f, 0.f, 1.f);
                const engine::Vec3 cloud =
                    mix(engine::Vec3(0.98f, 0.97f, 0.95f), engine::Vec3(0.72f, 0.75f, 0.8f),
                        thick * (1.f - 0.5f * std::max(cosSun, 0.f)));
                c = mix(c, cloud, cover * fade * 0.92f);
            }
            const float disc = std::clamp((cosSun - 0.99955f) / 0.0002f, 0.f, 1.f);
            c = mix(c, engine::Vec3(1.f, 0.98f, 0.9f), disc);
            uint8_t* px =
                &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            px[0] = static_cast<uint8_t>(std::clamp(c.x, 0.f, 1.f) * 255.f + 0.5f);
            px[1] = static_cast<uint8_t>(std::clamp(c.y, 0.f, 1.f) * 255.f + 0.5f);
            px[2] = static_cast<uint8_t>(std::clamp(c.z, 0.f, 1.f) * 255.f + 0.5f);
            px[3] = 255;
        }
    }
    auto tex = std::make_shared<engine::Texture>();
    tex->name = "Day sky";
    tex->setPixels(width, height, std::move(rgba));
    tex->setMipmaps(false);
    auto m = std::make_shared<engine::Material>("Day sky", engine::ShaderKind::Sky);
    m->setTexture(tex);
    m->setColor("top", {zenith.x, zenith.y, zenith.z});
    m->setColor("horizon", {horizon.x, horizon.y, horizon.z});
    m->setColor("bottom", {below.x, below.y, below.z});
    return m;
}
