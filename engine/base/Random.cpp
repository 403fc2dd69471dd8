/*
 * Provides two unrelated sources of random numbers. `Random` expands a seed into four words of
 * state and derives its integers and floats from `nextU64`, so the order of calls decides which
 * number each caller gets. `SecureRandom` keeps no state and asks the kernel; `bytes` and
 * `hexToken` build on `fill` and pass a failure on as an empty result.
 */
#include "engine/base/Random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/base/Hash.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr uint64_t kDefaultSeed = 0x0c17ca5eedULL;

// Advances the caller's state by a fixed step and mixes a copy of it, so consecutive calls give
// different words even from seed 0.
uint64_t splitmix64(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// `k` must lie in 1 to 63, because shifting by 64 is undefined.
constexpr uint64_t rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

std::string errnoText(int err) {
    return std::strerror(err);
}

}  // namespace

Random::Random() {
    seed(kDefaultSeed);
}

void Random::seed(uint64_t seed) {
    // splitmix64 never yields four zero words, which is the one state xoshiro cannot leave.
    uint64_t sm = seed;
    for (uint64_t& word : s_) word = splitmix64(sm);
}

uint64_t Random::nextU64() {
    // Taken before the state moves on. The updates below use words already changed, so their order
    // is part of the sequence.
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The span fits 32 bits even for INT_MIN..INT_MAX. Lemire's multiply-and-reject keeps it unbiased.
    const uint32_t span =
        static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - static_cast<int64_t>(minInclusive));
    // The high half of the product is the draw scaled to 0..span-1: with span 6, a draw of
    // 0x90000000 gives 3.
    uint64_t m = static_cast<uint64_t>(nextU32()) * span;
    uint32_t low = static_cast<uint32_t>(m);
    if (low < span) {
        // This is 2^32 mod span, 4 for a span of 6; redrawing while `low` is below it gives every
        // result equally many draws. It is smaller than span, so a larger `low` skips the
        // division.
        const uint32_t threshold = (0u - span) % span;
        while (low < threshold) {
            m = static_cast<uint64_t>(nextU32()) * span;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(m >> 32));
}

float Random::range(float minInclusive, float maxInclusive) {
    if (!std::isfinite(minInclusive) || !std::isfinite(maxInclusive)) {
        Log::error("Random::range: non-finite bound");
        return std::isfinite(minInclusive) ? minInclusive : 0.f;
    }
    // 24 random bits mapped onto [0, 1] with both ends reachable; double keeps FLT_MAX spans finite.
    const double u = static_cast<double>(nextU32() >> 8) / 16777215.0;
    const double a = minInclusive;
    const double b = maxInclusive;
    // The divisor above is 2^24-1, so the largest draw gives u = 1. Rounding to float can step
    // past a bound, hence the clamp.
    const auto r = static_cast<float>(a + (b - a) * u);
    return std::clamp(r, std::min(minInclusive, maxInclusive), std::max(minInclusive, maxInclusive));
}

float Random::value() {
    // The largest draw gives (2^24-1)/2^24, which a float holds exactly, so rounding cannot reach
    // 1.
    return static_cast<float>(nextU32() >> 8) * 0x1p-24f;
}

bool SecureRandom::fillFromFile(std::span<uint8_t> out, const std::filesystem::path& device) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Log::error("SecureRandom: cannot open " + device.string() + ": " + errnoText(errno));
        return false;
    }
    size_t done = 0;
    while (done < out.size()) {
        // A read may deliver only part, so the loop asks for the rest.
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Log::error("SecureRandom: short read from " + device.string() +
                       (n < 0 ? ": " + errnoText(errno) : std::string(": end of file")));
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

bool SecureRandom::fill(std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Only the part still missing comes from the device; what getrandom already gave
            // stays.
            if (errno == ENOSYS) return fillFromFile(out.subspan(done), "/dev/urandom");
            Log::error("SecureRandom: getrandom failed: " + errnoText(errno));
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::vector<uint8_t> SecureRandom::bytes(size_t n) {
    std::vector<uint8_t> out(n);
    if (!fill(out)) return {};
    return out;
}

std::string SecureRandom::hexToken(size_t nBytes) {
    const std::vector<uint8_t> raw = bytes(nBytes);
    if (raw.size() != nBytes) return {};
    return toHex(raw);
}

}  // namespace engine
