/*
 * Mixes blocks of audio straight into memory and checks the samples, so no audio device is needed.
 * Two clips do much of the work: a 1 kHz tone whose peaks show the gain, and a ramp whose values
 * show the playback position. Tables cover gain, pan and clip length, and single tests cover
 * pausing, voice ids, the limiter, groups and bad input. The last test alone mixes on a second
 * thread while the first makes control calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/audio/Mixer.h"
#include "engine/audio/Synth.h"
#include "engine/base/Log.h"

namespace engine::audio {
namespace {

// The rate at which the mixer writes: 4800 frames are 0.1 s.
constexpr int kRate = 48000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Interleaved stereo, mixed in device-sized blocks.
std::vector<float> mixFrames(Mixer& mixer, int frames, int block = 512) {
    // Two floats a frame, left then right, so frame f starts at index 2 * f.
    std::vector<float> out(2 * size_t(frames));
    for (int done = 0; done < frames; done += block) {
        // The last block may be shorter: 4800 frames in blocks of 512 make nine full blocks and
        // one of 192.
        mixer.mix(out.data() + 2 * done, std::min(block, frames - done));
    }
    return out;
}

// Channel 0 is left and 1 is right: the loop starts at the channel's own offset and steps over the
// other one.
float peak(const std::vector<float>& v, int channel) {
    float m = 0.f;
    for (size_t i = size_t(channel); i < v.size(); i += 2) m = std::max(m, std::abs(v[i]));
    return m;
}

// Looks at the left channel only. Zero counts as positive, so a wave that touches zero from above
// and rises again adds nothing.
int zeroCrossings(const std::vector<float>& v) {
    int n = 0;
    for (size_t i = 2; i < v.size(); i += 2) n += (v[i - 2] < 0.f) != (v[i] < 0.f);
    return n;
}

// Fills the clip directly and so skips the repairs of Clip::create, which lets a test hand the
// mixer an empty clip or an unusual rate.
ClipPtr makeClip(std::vector<float> samples, int rate = kRate) {
    auto clip = std::make_shared<Clip>();
    clip->name = "test";
    clip->sampleRate = rate;
    clip->samples = std::move(samples);
    return clip;
}

// Sample k is 0.5 * k / n: the output value tells the playback position exactly.
ClipPtr rampClip(size_t n) {
    std::vector<float> s(n);
    // With n = 100, sample 50 is 0.25. Values stay under 0.5, a level that the gain table shows
    // passing the limiter unchanged.
    for (size_t k = 0; k < n; ++k) s[k] = 0.5f * float(k) / float(n);
    return makeClip(std::move(s));
}

// 1 kHz at 48 kHz: every 48th sample is exactly a crest, so peaks read the gain directly.
const ClipPtr& kiloHertzTone() {
    // Built once and shared by the tests. A quarter of a second is 12000 samples or 250 whole
    // cycles, so the loop joins without a jump.
    static const ClipPtr clip = Synth().tone(1000.f, 0.25f);
    return clip;
}

// The expected peak is volume times master times 10^(dB / 20) for each of the two groups. The tone
// itself peaks at 1.
struct GainCase {
    const char* name;
    float volume, master, soundsDb, vehiclesDb;
    float expected;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as GainCase.
// Without it a failure would show the struct's raw bytes.
void PrintTo(const GainCase& c, std::ostream* os) {
    *os << c.name;
}

class MixerGain : public ::testing::TestWithParam<GainCase> {};

// The voice plays in Master > Sounds > Vehicles, each level with its own dB parameter.
TEST_P(MixerGain, PeakIsProductOfVolumeGroupsAndMaster) {
    const GainCase& c = GetParam();
    Mixer mixer;
    const GroupId sounds = mixer.addGroup("Sounds");
    const GroupId vehicles = mixer.addGroup("Vehicles", sounds);
    ASSERT_TRUE(mixer.exposeParameter(sounds, "SoundsVolume"));
    ASSERT_TRUE(mixer.exposeParameter(vehicles, "VehiclesVolume"));
    ASSERT_TRUE(mixer.setParameter("SoundsVolume", c.soundsDb));
    ASSERT_TRUE(mixer.setParameter("VehiclesVolume", c.vehiclesDb));
    // All gains are in place before the first block. A change made later is ramped, and the old
    // level would then show up in the peak.
    mixer.setMasterVolume(c.master);
    ASSERT_TRUE(mixer.play(kiloHertzTone(), {.volume = c.volume, .loop = true, .group = vehicles}));

    // 100 cycles of the tone, so both channels pass through many crests.
    const auto out = mixFrames(mixer, 4800);
    EXPECT_NEAR(peak(out, 0), c.expected, 2e-3f);
    EXPECT_NEAR(peak(out, 1), c.expected, 2e-3f);
    if (c.expected == 0.f) {
        // The tolerance above would let a faint signal through.
        EXPECT_EQ(peak(out, 0), 0.f) << "silence must be exact";
    }
}

// NestedAndMaster multiplies 0.8 * 0.5 by two groups at about a half each, which gives 0.1. At -80
// dB plain arithmetic would leave 0.00005, yet exact silence is expected: that level means off.
// The +6 dB child shows that a child cannot bring back what its parent has silenced.
INSTANTIATE_TEST_SUITE_P(Table, MixerGain,
                         ::testing::Values(GainCase{"HalfVolume", 0.5f, 1.f, 0.f, 0.f, 0.5f},
                                           GainCase{"AtLimiterKnee", 0.8f, 1.f, 0.f, 0.f, 0.8f},
                                           GainCase{"MasterHalf", 0.5f, 0.5f, 0.f, 0.f, 0.25f},
                                           GainCase{"MasterZero", 0.5f, 0.f, 0.f, 0.f, 0.f},
                                           GainCase{"Minus6dBHalves", 0.5f, 1.f, -6.02f, 0.f, 0.25f},
                                           GainCase{"Minus20dBTenth", 0.5f, 1.f, 0.f, -20.f, 0.05f},
                                           GainCase{"NestedMultiply", 0.5f, 1.f, -6.02f, -6.02f, 0.125f},
                                           GainCase{"NestedAndMaster", 0.8f, 0.5f, -6.02f, -6.02f, 0.1f},
                                           GainCase{"Minus80Silent", 0.5f, 1.f, -80.f, 0.f, 0.f},
                                           GainCase{"ParentSilencesChild", 0.5f, 1.f, -120.f, 6.f, 0.f},
                                           GainCase{"ChildSilent", 0.5f, 1.f, 0.f, -80.f, 0.f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MixerGain, VolumeChangesRampThenSettle) {
    Mixer mixer;
    const VoiceId id = mixer.play(kiloHertzTone(), {.volume = 0.5f, .loop = true});
    mixFrames(mixer, 960);  // whole cycles, so frame 12 of the next buffer is a crest
    // Both changes fall between two blocks and multiply to the new level, 0.1 * 0.5 = 0.05.
    mixer.setVolume(id, 0.1f);
    mixer.setMasterVolume(0.5f);
    EXPECT_FLOAT_EQ(mixer.masterVolume(), 0.5f);
    const auto out = mixFrames(mixer, 2048, 1024);
    // The first crest after the change is still near the old level, later ones sit at the new one.
    EXPECT_GT(std::abs(out[2 * 12]), 0.4f);
    // Skips 2048 floats, which is the first block of 1024 frames, so the ramp must be over by the
    // start of the second.
    EXPECT_NEAR(peak(std::vector<float>(out.begin() + 2048, out.end()), 0), 0.05f, 1e-4f);
}

struct PanCase {
    float pan, left, right;
};

void PrintTo(const PanCase& c, std::ostream* os) {
    *os << "pan " << c.pan;
}

class MixerPan : public ::testing::TestWithParam<PanCase> {};

// Moving to one side lowers the other side and leaves the near one alone: at pan -0.5 the left
// stays at 1 and the right falls to 0.5.
TEST_P(MixerPan, CentreKeepsFullLevelOnBothSides) {
    Mixer mixer;
    ASSERT_TRUE(mixer.play(kiloHertzTone(), {.volume = 0.5f, .pan = GetParam().pan}));
    const auto out = mixFrames(mixer, 2400);
    EXPECT_NEAR(peak(out, 0), 0.5f * GetParam().left, 1e-4f);
    EXPECT_NEAR(peak(out, 1), 0.5f * GetParam().right, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Table, MixerPan,
                         ::testing::Values(PanCase{-1.f, 1.f, 0.f}, PanCase{-0.5f, 1.f, 0.5f},
                                           PanCase{0.f, 1.f, 1.f}, PanCase{1.f, 0.f, 1.f}));

TEST(MixerPitch, ZeroCrossingsScaleWithPitch) {
    const ClipPtr tone = Synth().tone(500.f, 1.f);
    // Pitch 3 turns 500 Hz into 1500 Hz, which crosses zero 600 times in 0.2 s. The allowance of 2
    // covers crossings at the ends of the buffer.
    for (float pitch : {0.5f, 1.f, 1.5f, 2.f, 3.f}) {
        Mixer mixer;
        ASSERT_TRUE(mixer.play(tone, {.volume = 0.5f, .pitch = pitch, .loop = true}));
        // 0.2 s of 500 Hz crosses zero 200 times at pitch 1.
        EXPECT_NEAR(zeroCrossings(mixFrames(mixer, 9600)), 200.f * pitch, 2.f) << "pitch " << pitch;
    }
}

// Pitch 0.5 lands every other frame halfway between two samples.
TEST(MixerPitch, InterpolatesBetweenSamples) {
    Mixer mixer;
    const ClipPtr ramp = rampClip(100);
    ASSERT_TRUE(mixer.play(ramp, {.pitch = 0.5f}));
    const auto out = mixFrames(mixer, 20);
    // Left samples only: out[4 * k] is frame 2k, which lands on sample k, and out[4 * k + 2] is
    // the frame after it, halfway to the next. For k = 3, frame 6 reads 0.015 and frame 7 the mean
    // of 0.015 and 0.02, which is 0.0175.
    for (size_t k = 0; k < 10; ++k) {
        EXPECT_FLOAT_EQ(out[4 * k], ramp->samples[k]);
        EXPECT_FLOAT_EQ(out[4 * k + 2], 0.5f * (ramp->samples[k] + ramp->samples[k + 1]));
    }
}

struct LengthCase {
    const char* name;
    bool loop;
    float pitch;
    int clipRate;
    // For the 0.1 s clip this is 4800 / pitch, whatever the clip's own rate: 2400 samples at 24000
    // Hz advance half a sample a frame and still last 4800 frames.
    int endFrame;  // mixer frames until a one-shot ends; 0 for loops
};

void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}

class MixerLength : public ::testing::TestWithParam<LengthCase> {};

// A 0.1 s clip; one-shots end on their own, loops keep going well past their length.
TEST_P(MixerLength, OneShotsEndAndLoopsContinue) {
    const LengthCase& c = GetParam();
    Mixer mixer;
    std::vector<float> samples(size_t(c.clipRate / 10));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(0.05f * float(i)) + 0.1f;
    const VoiceId id = mixer.play(makeClip(samples, c.clipRate), {.pitch = c.pitch, .loop = c.loop});
    ASSERT_TRUE(id);

    constexpr int kBlock = 100;
    int endedAt = 0;
    std::vector<float> last;
    // Mixes up to half a second and stops early at the block in which the voice ended, so endedAt
    // stays 0 for a voice that never did.
    for (int frames = kBlock; frames <= 24000 && endedAt == 0; frames += kBlock) {
        last = mixFrames(mixer, kBlock, kBlock);
        if (!mixer.isPlaying(id)) endedAt = frames;
    }
    if (c.loop) {
        EXPECT_EQ(endedAt, 0);
        // A loop must still be heard in its last block, not just be reported as playing.
        EXPECT_GT(peak(last, 0), 0.05f);
    } else {
        EXPECT_GE(endedAt, c.endFrame);
        // The end is noticed only after a whole block, so it may be seen up to one block late.
        EXPECT_LE(endedAt, c.endFrame + kBlock);
        // Nothing may sound after the end, and the voice must no longer count as playing.
        EXPECT_EQ(peak(mixFrames(mixer, 1000), 0), 0.f);
        EXPECT_EQ(mixer.playingCount(), 0);
    }
}

// The last case moves 16 * 8000 / 48000 samples a frame, about 2.67, and so runs through its 800
// samples every 300 frames. It checks that wrapping works with steps longer than one sample.
INSTANTIATE_TEST_SUITE_P(Table, MixerLength,
                         ::testing::Values(LengthCase{"OneShot", false, 1.f, kRate, 4800},
                                           LengthCase{"OneShotOctaveUp", false, 2.f, kRate, 2400},
                                           LengthCase{"OneShotOctaveDown", false, 0.5f, kRate, 9600},
                                           LengthCase{"OneShotHalfRateClip", false, 1.f, 24000, 4800},
                                           LengthCase{"Loop", true, 1.f, kRate, 0},
                                           LengthCase{"LoopOctaveUp", true, 2.f, kRate, 0},
                                           LengthCase{"LoopLowRateClipFastPitch", true, 16.f, 8000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without an output device voices only move on: the same ends as mixing, at the same places.
TEST_P(MixerLength, AdvanceEndsOneShotsAsMixingDoes) {
    const LengthCase& c = GetParam();
    Mixer mixer;
    // A constant clip will do, because only the position matters here and no output is read.
    const VoiceId id = mixer.play(makeClip(std::vector<float>(size_t(c.clipRate / 10), 0.25f), c.clipRate),
                                  {.pitch = c.pitch, .loop = c.loop});
    ASSERT_TRUE(id);
    constexpr int kBlock = 100;
    int endedAt = 0;
    for (int frames = kBlock; frames <= 24000 && endedAt == 0; frames += kBlock) {
        mixer.advance(kBlock);
        if (!mixer.isPlaying(id)) endedAt = frames;
    }
    // Advancing counts frames just as mixing does: up to the block that saw the end, or all 24000
    // for a loop.
    EXPECT_EQ(mixer.framesMixed(), uint64_t(endedAt ? endedAt : 24000));
    if (c.loop) {
        EXPECT_EQ(endedAt, 0);
    } else {
        EXPECT_GE(endedAt, c.endFrame);
        EXPECT_LE(endedAt, c.endFrame + kBlock);
    }
}

TEST(MixerAdvance, ResumesMixingAtTheSamplePassedAndHoldsWhilePaused) {
    Mixer mixer;
    const ClipPtr ramp = rampClip(4800);
    const VoiceId id = mixer.play(ramp);
    // Moves the ramp to sample 100, and nothing below may move it further until mixing starts.
    mixer.advance(100);
    mixer.pause(id);
    // This advance tests the pause of one voice and the next one the pause of all. If either were
    // ignored, the ramp would come out 1000 samples further on.
    mixer.advance(1000);
    mixer.resume(id);
    mixer.setPausedAll(true);
    mixer.advance(1000);
    mixer.setPausedAll(false);
    // The first frame mixed must be sample 100, neither skipped nor repeated.
    const auto out = mixFrames(mixer, 50, 50);
    for (int k = 0; k < 50; ++k)
        ASSERT_FLOAT_EQ(out[2 * size_t(k)], ramp->samples[size_t(100 + k)]) << "frame " << k;
}

TEST(MixerAdvance, MutedMixingFadesOutThenOnlyMovesVoicesOn) {
    Mixer mixer;
    const ClipPtr ramp = rampClip(4800);
    const VoiceId id = mixer.play(ramp);
    // The loop keeps a voice alive after the ramp has ended, so there is something to hear once
    // the sound is turned up again.
    const VoiceId tone = mixer.play(kiloHertzTone(), {.loop = true});
    mixFrames(mixer, 100, 100);
    mixer.setMasterVolume(0.f);
    // The block right after the mute carries the fade. It starts 4 samples into a cycle of the
    // tone, away from a zero crossing, so its first sample cannot be zero by chance.
    const auto fade = mixFrames(mixer, 512, 512);
    EXPECT_GT(std::abs(fade[0]), 0.f) << "the mute fades rather than cuts";
    const auto silent = mixFrames(mixer, 1000, 100);
    // Once the fade is over the output must be exactly zero, not merely quiet.
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float x) { return x == 0.f; }));
    // 1612 frames have passed by now, so the 4800-sample ramp still has some way to go.
    EXPECT_TRUE(mixer.isPlaying(id));
    mixFrames(mixer, 3200, 100);  // 4,812 frames in all: the 4,800-sample one-shot is over
    EXPECT_FALSE(mixer.isPlaying(id));
    EXPECT_TRUE(mixer.isPlaying(tone));
    EXPECT_EQ(mixer.framesMixed(), 100u + 512u + 1000u + 3200u);
    mixer.setMasterVolume(1.f);
    EXPECT_GT(peak(mixFrames(mixer, 512, 512), 0), 0.1f) << "unmuted, the loop is heard again";
}

TEST(MixerLength, ClearingLoopLetsTheVoiceEnd) {
    Mixer mixer;
    const VoiceId id = mixer.play(kiloHertzTone(), {.loop = true});
    // 20000 frames leave the 12000-sample loop at sample 8000, in its second round. The 4000
    // samples left then fit easily into the 12000 frames mixed after the loop is cleared.
    mixFrames(mixer, 20000);
    ASSERT_TRUE(mixer.isPlaying(id));
    mixer.setLoop(id, false);
    mixFrames(mixer, 12000);
    EXPECT_FALSE(mixer.isPlaying(id));
}

TEST(MixerVoices, StopSilencesAndStaleIdsAreNoOps) {
    Mixer mixer;
    const VoiceId first = mixer.play(kiloHertzTone(), {.volume = 0.5f, .loop = true});
    ASSERT_TRUE(first);
    mixFrames(mixer, 300);
    mixer.stop(first);
    EXPECT_FALSE(mixer.isPlaying(first));
    // Stopping cuts at once: even the first frame after it must be silent.
    EXPECT_EQ(peak(mixFrames(mixer, 1024), 0), 0.f);
    // A second stop with the same id must do nothing.
    mixer.stop(first);

    // The next voice takes the freed slot; the old id must not reach it, and it starts at its first
    // sample at the requested settings.
    const ClipPtr ramp = rampClip(4800);
    const VoiceId second = mixer.play(ramp);
    ASSERT_TRUE(second);
    // An id stands for one playing of a clip, so it must differ even when the slot is used again.
    EXPECT_NE(first, second);
    // If an old id were matched by slot alone, these calls would mute, speed up, pan or stop the
    // second voice.
    mixer.setVolume(first, 0.f);
    mixer.setPitch(first, 4.f);
    mixer.setPan(first, 1.f);
    mixer.pause(first);
    mixer.stop(first);
    // A default id names no voice.
    mixer.stop(VoiceId{});
    EXPECT_FALSE(mixer.isPlaying(VoiceId{}));
    EXPECT_FALSE(mixer.isPlaying(first));
    EXPECT_TRUE(mixer.isPlaying(second));
    const auto out = mixFrames(mixer, 100);
    // Compared exactly: at default volume and pitch the samples pass through unchanged. A gain
    // left over from the first voice, which played at 0.5, would show in the first frames.
    for (size_t k = 0; k < 100; ++k) ASSERT_EQ(out[2 * k], ramp->samples[k]) << "frame " << k;

    mixer.stopAll();
    EXPECT_FALSE(mixer.isPlaying(second));
    EXPECT_EQ(mixer.playingCount(), 0);
}

TEST(MixerVoices, ClipOutlivesCallerWhilePlaying) {
    Mixer mixer;
    // Watches the clip without keeping it alive.
    std::weak_ptr<const Clip> watch;
    {
        ClipPtr clip = rampClip(4800);
        watch = clip;
        // Moved in, so when the block ends the mixer holds the only reference. It must keep the
        // clip until the voice is done with it.
        ASSERT_TRUE(mixer.play(std::move(clip)));
    }
    EXPECT_FALSE(watch.expired());
    EXPECT_GT(peak(mixFrames(mixer, 1024), 0), 0.f);
}

// Pausing the whole mixer and pausing one voice go through different calls but must behave the
// same.
enum class PauseKind { All, Voice };

class MixerPause : public ::testing::TestWithParam<PauseKind> {};

TEST_P(MixerPause, SilenceThenResumeAtTheSameSample) {
    const bool all = GetParam() == PauseKind::All;
    Mixer mixer;
    const ClipPtr ramp = rampClip(4800);
    const VoiceId id = mixer.play(ramp);
    ASSERT_TRUE(id);
    mixFrames(mixer, 100, 100);

    if (all) {
        mixer.setPausedAll(true);
        EXPECT_TRUE(mixer.pausedAll());
    } else {
        mixer.pause(id);
        EXPECT_TRUE(mixer.isPaused(id));
    }
    // 4700 samples of the ramp are left, fewer than the 4800 frames mixed here, so a voice that
    // went on silently would have ended.
    const auto paused = mixFrames(mixer, 4800);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float s) { return s == 0.f; }));
    EXPECT_TRUE(mixer.isPlaying(id)) << "a paused one-shot must not run out";

    if (all) {
        mixer.setPausedAll(false);
    } else {
        mixer.resume(id);
        EXPECT_FALSE(mixer.isPaused(id));
    }
    const auto resumed = mixFrames(mixer, 50, 50);
    for (int k = 0; k < 50; ++k) {
        // Playback goes on at sample 100, where the pause fell, and with no fade-in.
        ASSERT_FLOAT_EQ(resumed[2 * size_t(k)], ramp->samples[size_t(100 + k)]) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MixerPause, ::testing::Values(PauseKind::All, PauseKind::Voice));

// Ten tones in step add up to 10 at volume 1 and to 40 at volume 4, far over full scale.
TEST(MixerLimiter, LoudVoicesStayInsideFullScale) {
    for (float volume : {1.f, 4.f}) {
        Mixer mixer;
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(mixer.play(kiloHertzTone(), {.volume = volume, .loop = true}));
        const auto out = mixFrames(mixer, 4800);
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_LE(std::abs(out[i]), 1.f) << "sample " << i;
            // The limiter bends the wave, it must not mute it or flip its sign.
            ASSERT_GE(out[i] * kiloHertzTone()->samples[i / 2 % kiloHertzTone()->frames()], 0.f);
        }
        // Limiting may not simply turn the mix down: peaks must still come close to full scale.
        EXPECT_GT(peak(out, 0), 0.95f) << "volume " << volume;
    }
}

TEST(MixerBadInput, RejectedVoicesAreLoggedAndInvalid) {
    Mixer mixer;
    Log::startCapture();
    // A refused play returns an id that tests as false, as a default one does.
    EXPECT_FALSE(mixer.play(nullptr));
    EXPECT_TRUE(Log::contains("without a clip"));
    EXPECT_FALSE(mixer.play(makeClip({})));
    EXPECT_TRUE(Log::contains("is empty"));
    // No group was added to this mixer, so 7 names nothing.
    EXPECT_FALSE(mixer.play(kiloHertzTone(), {.group = 7}));
    EXPECT_TRUE(Log::contains("unknown group 7"));

    // Nothing is mixed in between, so none of these one-shots can end and free a slot. That all of
    // them fit shows that the refused calls above took none. The next one is refused instead of
    // pushing out a playing voice.
    for (int i = 0; i < Mixer::kMaxVoices; ++i) ASSERT_TRUE(mixer.play(kiloHertzTone()));
    EXPECT_FALSE(mixer.play(kiloHertzTone()));
    EXPECT_TRUE(Log::contains("voices busy"));
    Log::stopCapture();
}

TEST(MixerBadInput, OutOfRangeValuesAreClampedAndLogged) {
    Mixer mixer;
    Log::startCapture();
    // A bad volume is logged, but the voice is still started.
    const VoiceId id = mixer.play(kiloHertzTone(), {.volume = kNaN, .loop = true});
    ASSERT_TRUE(id);
    EXPECT_TRUE(Log::contains("volume is not a finite number"));
    mixer.setVolume(id, 0.5f);
    mixer.setPan(id, kNaN);
    mixer.setPitch(id, -1.f);
    EXPECT_TRUE(Log::contains("pitch"));
    mixer.setMasterVolume(kNaN);
    // NaN leaves the master at its old value of 1, while 3 is cut down to 1.
    EXPECT_FLOAT_EQ(mixer.masterVolume(), 1.f);
    mixer.setMasterVolume(3.f);
    EXPECT_FLOAT_EQ(mixer.masterVolume(), 1.f);
    EXPECT_TRUE(Log::contains("master volume"));
    Log::stopCapture();
    // The NaN pan was ignored and the pitch clamped to its floor rather than stopping playback.
    const auto out = mixFrames(mixer, 9600);
    EXPECT_GT(peak(out, 0), 0.3f);
    // Sound on both sides shows that the pan is still in the centre.
    EXPECT_GT(peak(out, 1), 0.3f);
    EXPECT_TRUE(mixer.isPlaying(id));

    std::vector<float> buffer(8, 1.f);
    // A null buffer or a frame count of zero or less must return without writing, so the 1 in the
    // buffer stays.
    mixer.mix(nullptr, 4);
    mixer.mix(buffer.data(), 0);
    mixer.mix(buffer.data(), -3);
    EXPECT_EQ(buffer[0], 1.f);
}

TEST(MixerGroups, TreeAndParameterErrors) {
    Mixer mixer;
    EXPECT_EQ(mixer.findGroup("Master"), kMasterGroup);
    const GroupId music = mixer.addGroup("Music");
    ASSERT_NE(music, kInvalidGroup);
    EXPECT_EQ(mixer.addGroup("Music"), music) << "re-adding under the same parent is idempotent";
    EXPECT_EQ(mixer.findGroup("Music"), music);
    EXPECT_EQ(mixer.findGroup("Nope"), kInvalidGroup);

    Log::startCapture();
    // Names are unique across the whole tree: "Music" already sits under the master, so it cannot
    // be added again below another group.
    EXPECT_EQ(mixer.addGroup("Music", music), kInvalidGroup);
    EXPECT_TRUE(Log::contains("already exists"));
    EXPECT_EQ(mixer.addGroup("Orphan", 99), kInvalidGroup);
    EXPECT_TRUE(Log::contains("unknown parent 99"));
    EXPECT_EQ(mixer.addGroup(""), kInvalidGroup);

    EXPECT_TRUE(mixer.exposeParameter(music, "MusicVolume"));
    // A parameter name belongs to one group, so a second group cannot take it over.
    EXPECT_FALSE(mixer.exposeParameter(kMasterGroup, "MusicVolume"));
    EXPECT_TRUE(Log::contains("already belongs to group 'Music'"));
    EXPECT_FALSE(mixer.exposeParameter(42, "Other"));

    float dB = 1.f;
    EXPECT_FALSE(mixer.setParameter("SoundsVolume", -3.f));
    EXPECT_TRUE(Log::contains("unknown parameter 'SoundsVolume'"));
    EXPECT_FALSE(mixer.getParameter("SoundsVolume", &dB));
    // A failed read leaves the caller's value as it was, here the 1 set above.
    EXPECT_FLOAT_EQ(dB, 1.f);
    EXPECT_FALSE(mixer.setParameter("MusicVolume", kNaN));

    // Values are held between -80 and 20 dB: -200 reads back as -80 and 35 as 20.
    struct {
        float set, get;
    } const cases[] = {{0.f, 0.f}, {-6.02f, -6.02f}, {-200.f, -80.f}, {35.f, 20.f}};
    for (const auto& c : cases) {
        EXPECT_TRUE(mixer.setParameter("MusicVolume", c.set));
        EXPECT_TRUE(mixer.getParameter("MusicVolume", &dB));
        EXPECT_FLOAT_EQ(dB, c.get) << "set " << c.set;
    }
    Log::stopCapture();

    // Group ids are handed out in order, so the ids after Music's are the free ones. Filling them
    // up to the limit works only if the refused groups above used none, and then one more must
    // fail.
    for (int i = int(mixer.findGroup("Music")) + 1; i < Mixer::kMaxGroups; ++i) {
        ASSERT_NE(mixer.addGroup("g" + std::to_string(i)), kInvalidGroup);
    }
    Log::startCapture();
    EXPECT_EQ(mixer.addGroup("OneTooMany"), kInvalidGroup);
    EXPECT_TRUE(Log::contains("group limit"));
    Log::stopCapture();
}

TEST(MixerClip, CreateRepairsBadSamples) {
    Log::startCapture();
    // NaN and infinity become 0, and 2 is cut to 1. The infinity counts as non-finite and not as
    // out of range, hence the counts of 2 and 1 in the log. A rate of 3 is replaced by 48000.
    const ClipPtr clip = Clip::create("bad", 3, {0.5f, kNaN, 2.f, -std::numeric_limits<float>::infinity()});
    EXPECT_EQ(clip->sampleRate, kRate);
    EXPECT_EQ(clip->samples, (std::vector<float>{0.5f, 0.f, 1.f, 0.f}));
    EXPECT_TRUE(Log::contains("sample rate 3"));
    EXPECT_TRUE(Log::contains("2 non-finite"));
    EXPECT_TRUE(Log::contains("1 samples outside"));
    Log::stopCapture();
}

// Control calls race the device thread while clips are created and dropped; run under a sanitizer
// this catches data races and clips freed while the mixer still reads them.
TEST(MixerThreads, ControlCallsDuringMixing) {
    Mixer mixer;
    std::atomic<bool> done{false};
    std::atomic<bool> bounded{true};
    std::thread device([&] {
        std::vector<float> buffer(2 * 256);
        while (!done.load()) {
            mixer.mix(buffer.data(), 256);
            for (float s : buffer) {
                // Written as a negated "at most 1" so that NaN fails too: every comparison with
                // NaN is false, and a plain "greater than 1" would let it pass.
                if (!(std::abs(s) <= 1.f)) bounded = false;
            }
        }
    });
    while (mixer.framesMixed() == 0) std::this_thread::yield();

    // The last eight ids in a ring: the voice started in round i is stopped in round i + 8, so no
    // more than eight play at once. In the first eight rounds the stop gets a default id.
    std::array<VoiceId, 8> recent{};
    for (int i = 0; i < 400; ++i) {
        VoiceId& slot = recent[size_t(i) % recent.size()];
        mixer.stop(slot);
        // The clip is a temporary, so the mixer alone keeps it alive. At 64 to 70 samples a
        // one-shot can end within a single block, and its id may be stale when it is stopped.
        slot = mixer.play(rampClip(64 + size_t(i % 7)), {.pitch = 1.f + float(i % 5), .loop = i % 2 == 0});
        ASSERT_TRUE(slot);
        mixer.setVolume(slot, float(i % 3));
        mixer.setPan(slot, 0.5f);
        // Pauses at 0, 100, 200 and 300 and resumes at 50, 150, 250 and 350, so the run ends
        // unpaused.
        if (i % 50 == 0) mixer.setPausedAll(i % 100 == 0);
    }
    done = true;
    // Joined before the results are read, so the device thread has finished its last block.
    device.join();
    EXPECT_TRUE(bounded.load());
    mixer.stopAll();
    EXPECT_EQ(mixer.playingCount(), 0);
}

}  // namespace
}  // namespace engine::audio
