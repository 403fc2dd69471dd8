#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace engine {

// Seedable gameplay generator (xoshiro256** seeded through splitmix64). The sequence depends only on
// the seed, so it is identical on every machine and build. Not for credentials: see SecureRandom.
// Not thread-safe; each thread that needs one owns its own instance. Gameplay code draws from its
// world's generator (`World::random()`).
class Random {
public:
    Random();  // a fixed default seed, so an unseeded generator is still reproducible
    explicit Random(uint64_t seed) { this->seed(seed); }

    void seed(uint64_t seed);
    uint64_t nextU64();
    uint32_t nextU32() { return static_cast<uint32_t>(nextU64() >> 32); }

    // Uniform in [minInclusive, maxExclusive), without modulo bias; minInclusive when max <= min.
    int range(int minInclusive, int maxExclusive);
    // Uniform in [min, max], both ends included; the bounds may come in either order.
    // Non-finite bounds are logged and give min (or 0 when min itself is not finite).
    float range(float minInclusive, float maxInclusive);
    // Uniform in [0, 1) on a 2^-24 grid.
    float value();

private:
    uint64_t s_[4];
};

// Random bytes from the kernel, for credentials and identifiers. Every call may block briefly
// until the kernel pool is initialised at boot; afterwards it never blocks.
class SecureRandom {
public:
    // getrandom(2), falling back to /dev/urandom where the system call is missing.
    // False (and logged) when neither source delivers; `out` then holds no usable bytes.
    static bool fill(std::span<uint8_t> out);
    // Empty (and logged) on failure rather than returning weak bytes.
    static std::vector<uint8_t> bytes(size_t n);
    // 2 * nBytes lowercase hex digits; empty on failure.
    static std::string hexToken(size_t nBytes);

    // Reads exactly out.size() bytes from a device file; the /dev/urandom fallback, exposed so the
    // short-read path can be checked.
    static bool fillFromFile(std::span<uint8_t> out, const std::filesystem::path& device);
};

}  // namespace engine
