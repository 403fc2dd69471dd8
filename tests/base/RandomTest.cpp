/*
 * Exercises a seeded pseudo-random generator and a secure byte source. The seeded tests fix their
 * seeds, so even the statistical ones draw the same numbers on every run and their tolerances
 * cannot flicker. They pin the raw sequence first, then check the bounds, spread and averages of
 * integer and float draws, including ranges whose width overflows the argument type. The secure
 * tests cannot pin values, so they check sizes, alphabet, freshness and the results of reading
 * from a file.
 */
#include "engine/base/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <set>

#include "tests/base/TestFiles.h"

namespace {

using engine::Random;
using engine::SecureRandom;

// Reference xoshiro256** outputs with splitmix64 seeding, computed outside this code base: they pin
// the sequence so saved seeds replay identically on every machine and after refactors.
TEST(RandomTest, SequenceMatchesReferenceGenerator) {
    struct Case {
        uint64_t seed;
        uint64_t first[4];
    };
    const Case cases[] = {
        {0, {0x99ec5f36cb75f2b4, 0xbf6e1f784956452a, 0x1a5f849d4933e6e0, 0x6aa594f1262d2d2c}},
        {42, {0x15780b2e0c2ec716, 0x6104d9866d113a7e, 0xae17533239e499a1, 0xecb8ad4703b360a1}},
    };
    for (const Case& c : cases) {
        Random r(c.seed);
        for (uint64_t expected : c.first) EXPECT_EQ(r.nextU64(), expected) << "seed " << c.seed;
        // Seeding again rewinds the generator, so nextU32 draws from the first output once more:
        // for seed 0 that is 0x99ec5f36cb75f2b4, whose high half is 0x99ec5f36.
        r.seed(c.seed);
        EXPECT_EQ(r.nextU32(), static_cast<uint32_t>(c.first[0] >> 32)) << "nextU32 is the high half";
    }
}

TEST(RandomTest, SeedRestartsAndSeparatesSequences) {
    Random a(7);
    std::vector<uint32_t> first;
    for (int i = 0; i < 8; ++i) first.push_back(a.nextU32());
    a.seed(7);
    for (uint32_t v : first) EXPECT_EQ(a.nextU32(), v);

    Random b(8);
    int same = 0;
    // Each comparison adds 0 or 1. Unrelated 32-bit values agree with a chance of 1 in 2^32, so
    // one coincidence in eight is tolerated but not two.
    for (uint32_t v : first) same += b.nextU32() == v;
    EXPECT_LT(same, 2);

    Random d1, d2;
    EXPECT_EQ(d1.nextU64(), d2.nextU64()) << "unseeded generators are reproducible too";
}

TEST(RandomTest, IntRangeStaysInBounds) {
    struct Case {
        int min, max;
    };
    // The upper bound is exclusive, so {0, 1} can only give 0. The last pair spans 2^32 - 1
    // values, more than an int can hold.
    const Case cases[] = {
        {0, 1}, {-3, 3}, {10, 13}, {INT_MAX - 1, INT_MAX}, {INT_MIN, INT_MIN + 2}, {INT_MIN, INT_MAX}};
    Random r(99);
    for (const Case& c : cases) {
        int lo = INT_MAX, hi = INT_MIN;
        for (int i = 0; i < 2000; ++i) {
            const int v = r.range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // Widened to 64 bits because INT_MAX - INT_MIN overflows int. With at most six possible
        // values, 2000 draws are practically certain to hit both ends.
        if (static_cast<int64_t>(c.max) - c.min <= 6) {
            EXPECT_EQ(lo, c.min) << c.min << ".." << c.max;
            EXPECT_EQ(hi, c.max - 1) << c.min << ".." << c.max;
        } else {
            // Halving before adding avoids overflow; for the full range the midpoint comes out as
            // -1073741824 + 1073741823 = -1.
            EXPECT_LT(lo, c.min / 2 + c.max / 2) << "both halves reached";
            EXPECT_GT(hi, c.min / 2 + c.max / 2);
        }
    }
}

TEST(RandomTest, EmptyIntRangeGivesMin) {
    Random r(1);
    EXPECT_EQ(r.range(5, 5), 5);
    EXPECT_EQ(r.range(7, 3), 7);
    EXPECT_EQ(r.range(INT_MAX, INT_MIN), INT_MAX);
}

TEST(RandomTest, IntRangeHasNoModuloBias) {
    // Over a span of 3 * 2^30 a plain modulo of 32 random bits would put half the draws in the
    // first third; an unbiased draw puts a third there.
    Random r(5);
    const int min = INT_MIN;
    const int max = 1 << 30;
    const int draws = 30000;
    int firstThird = 0;
    for (int i = 0; i < draws; ++i) firstThird += r.range(min, max) < min + (1 << 30);
    // The standard deviation of this share is about 0.0027, so 0.02 leaves ample room for chance
    // while a modulo's 0.5 is far outside.
    EXPECT_NEAR(static_cast<double>(firstThird) / draws, 1.0 / 3.0, 0.02);

    int buckets[3] = {};
    for (int i = 0; i < draws; ++i) ++buckets[r.range(0, 3)];
    for (int count : buckets) EXPECT_NEAR(count, draws / 3, draws / 30);
}

TEST(RandomTest, FloatRangeIsInclusiveInEitherOrder) {
    struct Case {
        float a, b;
    };
    // Covers reversed and equal bounds, a width of 2 * FLT_MAX that is infinite in float, and
    // subnormal bounds.
    const Case cases[] = {{0.f, 1.f}, {-2.5f, 7.25f},      {5.f, 1.f},
                          {3.f, 3.f}, {-FLT_MAX, FLT_MAX}, {1e-40f, 2e-40f}};
    Random r(3);
    for (const Case& c : cases) {
        const float lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        double sum = 0;
        for (int i = 0; i < 2000; ++i) {
            const float v = r.range(c.a, c.b);
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
            sum += v;
        }
        // The width is taken in double so that it stays finite for the FLT_MAX case. For {3, 3}
        // the tolerance is zero, so the draws must average exactly 3.
        EXPECT_NEAR(sum / 2000, (static_cast<double>(lo) + hi) / 2, (static_cast<double>(hi) - lo) * 0.05)
            << c.a << ".." << c.b;
    }
}

class RandomLogTest : public base_test::LogCaptureTest {};

TEST_F(RandomLogTest, NonFiniteFloatBoundIsLogged) {
    Random r(3);
    // An infinite upper bound falls back to the lower one, while a NaN lower bound gives 0; the
    // two calls leave two errors in the log.
    EXPECT_EQ(r.range(2.f, INFINITY), 2.f);
    EXPECT_EQ(r.range(NAN, 1.f), 0.f);
    EXPECT_EQ(errorCount(), 2u);
}

TEST(RandomTest, ValueIsInHalfOpenUnitInterval) {
    Random r(11);
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        const float v = r.value();
        ASSERT_GE(v, 0.f);
        ASSERT_LT(v, 1.f);
        sum += v;
    }
    EXPECT_NEAR(sum / 20000, 0.5, 0.01);
}

TEST(SecureRandomTest, BytesAndTokensAreFreshEachCall) {
    EXPECT_TRUE(SecureRandom::bytes(0).empty());
    const auto a = SecureRandom::bytes(32), b = SecureRandom::bytes(32);
    ASSERT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);

    const std::string t1 = SecureRandom::hexToken(16), t2 = SecureRandom::hexToken(16);
    // The argument counts random bytes, not characters: 16 bytes become 32 hex digits.
    ASSERT_EQ(t1.size(), 32u);
    EXPECT_NE(t1, t2);
    EXPECT_EQ(t1.find_first_not_of("0123456789abcdef"), std::string::npos) << t1;
}

class SecureRandomFileTest : public base_test::LogCaptureTest {};

TEST_F(SecureRandomFileTest, DeviceFallbackReadsExactlyOrFails) {
    std::vector<uint8_t> buf(64, 0);
    EXPECT_TRUE(SecureRandom::fillFromFile(buf, "/dev/urandom"));
    // The buffer started as all zeros, so any other byte shows that data arrived.
    EXPECT_NE(std::count(buf.begin(), buf.end(), 0), 64);
    EXPECT_EQ(errorCount(), 0u);

    base_test::TempDir dir;
    base_test::writeFile(dir / "short", "four");
    EXPECT_FALSE(SecureRandom::fillFromFile(buf, dir / "short"));
    EXPECT_TRUE(engine::Log::contains(engine::LogLevel::Error, "short read"));
    EXPECT_FALSE(SecureRandom::fillFromFile(buf, dir / "missing"));
    EXPECT_TRUE(engine::Log::contains(engine::LogLevel::Error, "missing"));
}

}  // namespace
