/*
 * Measures the samples of generated clips instead of comparing them with stored audio. One table
 * of cases drives the parameterised tests: each row carries a maker function, and the test hands
 * it a synth and then looks at loudness, length, the clip's edges and its dependence on the seed.
 * The plain tests below the table pin what needs exact numbers: the hum's period, the tone's frame
 * count and peak, rejected arguments and unusual sample rates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/audio/Synth.h"
#include "engine/base/Log.h"

namespace engine::audio {
namespace {

// The maker takes the synth as an argument so that the test, not the row, picks the seed. Both
// length limits are inclusive, which lets the tone row demand exactly 0.5 s.
struct ClipCase {
    const char* name;
    std::function<ClipPtr(const Synth&)> make;
    bool loop;
    float minSeconds, maxSeconds;
    bool seeded;  // draws on the noise stream
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ClipCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << c.name;
}

class SynthClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(SynthClip, AudibleAndBounded) {
    const ClipPtr clip = GetParam().make(Synth());
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->name.empty());
    EXPECT_EQ(clip->sampleRate, kDefaultSampleRate);
    EXPECT_GE(clip->seconds(), GetParam().minSeconds);
    EXPECT_LE(clip->seconds(), GetParam().maxSeconds);
    // Summed in double because a clip holds tens of thousands of small squares. The root of their
    // mean is 0 for silence and about 0.707 for a full-scale sine.
    double energy = 0.0;
    for (float s : clip->samples) {
        ASSERT_TRUE(std::isfinite(s));
        ASSERT_LE(std::abs(s), 1.f);
        energy += double(s) * s;
    }
    EXPECT_GT(std::sqrt(energy / double(clip->frames())), 0.05) << "RMS too low to hear";
}

// A loop must pass from its last sample into its first the way it passes between any two
// neighbours inside: no bigger step and no sharper bend. A one-shot starts and ends at silence.
TEST_P(SynthClip, NoClickAtTheEdges) {
    const ClipPtr clip = GetParam().make(Synth());
    const std::vector<float>& s = clip->samples;
    const size_t n = s.size();
    // Keeps the unsigned n - 2 below from wrapping and leaves at least two inner bends to compare
    // with.
    ASSERT_GT(n, 3u);
    if (!GetParam().loop) {
        EXPECT_LT(std::abs(s.front()), 0.01f);
        EXPECT_LT(std::abs(s.back()), 0.01f);
        return;
    }
    // A bend is the second difference: samples 0, 0.5, 0.2 give 0 - 1 + 0.2, so 0.8. It needs a
    // neighbour on both sides, hence the loop bounds.
    float maxStep = 0.f, maxBend = 0.f;
    for (size_t i = 1; i + 1 < n; ++i) {
        maxStep = std::max(maxStep, std::abs(s[i] - s[i - 1]));
        maxBend = std::max(maxBend, std::abs(s[i - 1] - 2 * s[i] + s[i + 1]));
    }
    EXPECT_LE(std::abs(s[0] - s[n - 1]), maxStep);
    // Two bends span the seam, one centred on the last sample and one on the first.
    EXPECT_LE(std::abs(s[n - 2] - 2 * s[n - 1] + s[0]), maxBend);
    EXPECT_LE(std::abs(s[n - 1] - 2 * s[0] + s[1]), maxBend);
}

TEST_P(SynthClip, DeterministicPerSeed) {
    const ClipPtr a = GetParam().make(Synth(7));
    EXPECT_EQ(a->samples, GetParam().make(Synth(7))->samples);
    if (GetParam().seeded) {
        EXPECT_NE(a->samples, GetParam().make(Synth(8))->samples);
    }
}

// The last argument turns each row's name into the test's suffix, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SynthClip,
    ::testing::Values(
        ClipCase{"EngineHum", [](const Synth& s) { return s.engineHum(); }, true, 0.5f, 2.f, true},
        ClipCase{"TyreSqueal", [](const Synth& s) { return s.tyreSqueal(); }, true, 0.3f, 2.f, true},
        ClipCase{"Impact", [](const Synth& s) { return s.impact(); }, false, 0.1f, 1.f, true},
        ClipCase{"SirenTwoTone", [](const Synth& s) { return s.siren(SirenKind::TwoTone); }, true, 0.5f, 5.f,
                 false},
        ClipCase{"SirenWail", [](const Synth& s) { return s.siren(SirenKind::Wail); }, true, 1.f, 6.f, true},
        ClipCase{"Explosion", [](const Synth& s) { return s.explosion(); }, false, 1.f, 4.f, true},
        // 220 whole cycles: a plain tone of whole cycles loops cleanly too.
        ClipCase{"Tone", [](const Synth& s) { return s.tone(440.f, 0.5f); }, true, 0.5f, 0.5f, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The hum repeats every 1/40 s (its fundamental) apart from the noise.
TEST(SynthHum, PeriodicAtTheFundamental) {
    const ClipPtr hum = Synth().engineHum();
    // At 48000 samples per second this is 1200 samples, and half of it is 600.
    const size_t lag = size_t(kDefaultSampleRate / 40);
    double cross = 0.0, energy = 0.0, halfLag = 0.0;
    for (size_t i = 0; i + lag < hum->frames(); ++i) {
        cross += double(hum->samples[i]) * hum->samples[i + lag];
        halfLag += double(hum->samples[i]) * hum->samples[i + lag / 2];
        energy += double(hum->samples[i]) * hum->samples[i];
    }
    // A shift by one whole period gives a ratio near 1. The half shift must score clearly lower,
    // or a hum that really repeats at 80 Hz would pass too.
    EXPECT_GT(cross / energy, 0.9);
    EXPECT_LT(halfLag / energy, 0.7);
}

TEST(SynthTone, LengthAndPeak) {
    const ClipPtr tone = Synth().tone(1000.f, 0.5f);
    EXPECT_EQ(tone->frames(), 24000u);
    // One period of 1000 Hz is 48 samples, so sample 12 is a quarter period in, at the sine's
    // peak.
    EXPECT_FLOAT_EQ(tone->samples[12], 1.f);
    EXPECT_EQ(tone->samples[0], 0.f);
}

TEST(SynthTone, BadArgumentsGiveEmptyClipAndLog) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        // 24000 Hz is half the sample rate and is already refused. The NaN rows matter because NaN
        // makes ordinary range comparisons false.
        float frequency, seconds;
    } cases[] = {{0.f, 1.f},   {-5.f, 1.f},   {24000.f, 1.f}, {kNaN, 1.f},
                 {440.f, 0.f}, {440.f, kNaN}, {440.f, 1e6f}};
    const Synth synth;
    for (const auto& c : cases) {
        Log::startCapture();
        // A refused tone is still a clip object, with no frames, so the result can be
        // dereferenced.
        EXPECT_EQ(synth.tone(c.frequency, c.seconds)->frames(), 0u)
            << c.frequency << " Hz " << c.seconds << " s";
        EXPECT_TRUE(Log::contains("out of range"));
    }
    Log::stopCapture();
}

TEST(SynthRate, InvalidRateFallsBackAndOtherRatesKeepDuration) {
    Log::startCapture();
    EXPECT_EQ(Synth(1, 0).sampleRate(), kDefaultSampleRate);
    EXPECT_TRUE(Log::contains("synth sample rate 0"));
    Log::stopCapture();
    const ClipPtr hum = Synth(1, 22050).engineHum();
    EXPECT_EQ(hum->sampleRate, 22050);
    // The two lengths may differ slightly because a clip has a whole number of frames; one frame
    // at 22050 Hz lasts about 0.045 ms.
    EXPECT_NEAR(hum->seconds(), Synth().engineHum()->seconds(), 1e-3);
}

}  // namespace
}  // namespace engine::audio
