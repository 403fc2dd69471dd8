/*
 * Renders sound clips sample by sample into float vectors, from sine partials and low-passed
 * noise. Looping clips are generated slightly longer than one period, and foldLoop blends the
 * surplus into the head before scaleToPeak sets the level. One-shots shape their layers with
 * exponential decays, then go through fadeEdges and scaleToPeak, while tone() writes a bare sine
 * with neither step. The methods share just the seed and sample rate fixed in the constructor.
 * Inside a method the order of draws from its Noise matters, since inserting or moving one changes
 * the samples that follow.
 */
#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/base/Log.h"

namespace engine::audio {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// xorshift32 seeded through splitmix64, so nearby seeds and salts give unrelated streams.
class Noise {
public:
    Noise(std::uint32_t seed, std::uint32_t salt) {
        // Seed fills the upper 32 bits and salt the lower, so no two (seed, salt) pairs enter the
        // mixing steps with the same value.
        std::uint64_t z = ((std::uint64_t(seed) << 32) | salt) + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Xorshift maps zero to zero forever, so the low bit is forced on to keep the state
        // non-zero.
        state_ = std::uint32_t(z) | 1u;
    }
    // Uniform in [-1, 1).
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The top 24 bits fit a float exactly: 0 gives -1, 8388608 gives 0, and the largest value,
        // 16777215, stays just below 1.
        return float(state_ >> 8) * (2.f / 16777216.f) - 1.f;
    }
    double phase() { return (next() + 1.0) * std::numbers::pi; }

private:
    std::uint32_t state_;
};

// Salts keep each clip's noise independent of the others.
enum Salt : std::uint32_t { kHum = 1, kSqueal, kImpact, kSiren, kExplosion };

// Step size a for y += a * (x - y). For a positive cutoff it lies between 0 and 1, so the filter
// cannot overshoot its input; 500 Hz at a rate of 48000 gives about 0.063.
double onePoleCoefficient(double cutoff, int rate) {
    return 1.0 - std::exp(-kTwoPi * cutoff / rate);
}

void scaleToPeak(std::vector<float>& v, float peak) {
    float m = 0.f;
    for (float s : v) m = std::max(m, std::abs(s));
    // An empty or all-zero vector is left alone, which also avoids dividing by zero.
    if (m <= 0.f) return;
    const float k = peak / m;
    for (float& s : v) s *= k;
}

// Noise low-passed by `poles` cascaded one-pole filters, scaled to peak 1.
std::vector<float> lowpassNoise(Noise& noise, size_t n, double cutoff, int rate, int poles) {
    std::vector<float> out(n);
    const double a = onePoleCoefficient(cutoff, rate);
    double y[4] = {};
    // y has room for four stages, so the clamp keeps the inner loop within it.
    poles = std::clamp(poles, 1, 4);
    for (size_t i = 0; i < n; ++i) {
        double x = noise.next();
        for (int p = 0; p < poles; ++p) {
            y[p] += a * (x - y[p]);
            x = y[p];
        }
        out[i] = float(x);
    }
    // Filtering lowers the level by an amount that depends on the cutoff. Rescaling here lets
    // callers' mix weights, such as 0.12 for the hum's hiss, act as peak amplitudes.
    scaleToPeak(out, 1.f);
    return out;
}

// Folds a signal of loopLength + fade samples into a seamless loop of loopLength samples: the
// head is crossfaded with the tail that continues past the loop point, so sample loopLength - 1
// is followed, as in the original signal, by what is now sample 0.
std::vector<float> foldLoop(const std::vector<float>& signal, size_t loopLength) {
    // The signal must be at least loopLength long and the surplus no longer than the loop, or the
    // indexing below leaves the vectors. The hum at 48000 Hz has 50400 samples and a fade of 2400:
    // out[0] is signal[48000], out[1200] is an even blend of signal[1200] and signal[49200], and
    // from 2400 on nothing changes.
    const size_t fade = signal.size() - loopLength;
    std::vector<float> out(signal.begin(), signal.begin() + long(loopLength));
    for (size_t i = 0; i < fade; ++i) {
        const double w = double(i) / double(fade);
        out[i] = float(signal[i] * w + signal[loopLength + i] * (1.0 - w));
    }
    return out;
}

// Linear ramps that make the first and last samples exactly zero when both lengths are non-zero.
// Lengths are cut to the vector's size, and where the ramps overlap both gains apply.
void fadeEdges(std::vector<float>& v, size_t in, size_t out) {
    in = std::min(in, v.size());
    out = std::min(out, v.size());
    for (size_t i = 0; i < in; ++i) v[i] *= float(i) / float(in);
    for (size_t i = 0; i < out; ++i) v[v.size() - 1 - i] *= float(i) / float(out);
}

ClipPtr makeClip(const char* name, int rate, std::vector<float> samples) {
    auto clip = std::make_shared<Clip>();
    clip->name = name;
    clip->sampleRate = rate;
    clip->samples = std::move(samples);
    return clip;
}

size_t framesFor(double seconds, int rate) {
    return size_t(std::lround(seconds * rate));
}

}  // namespace

Synth::Synth(std::uint32_t seed, int sampleRate) : seed_(seed), sampleRate_(sampleRate) {
    // Both limits are accepted. Later code divides by the rate, so the fallback also keeps zero
    // and negative values out.
    if (sampleRate < 8000 || sampleRate > 192000) {
        Log::error("Audio: synth sample rate " + std::to_string(sampleRate) + " out of range, using " +
                   std::to_string(kDefaultSampleRate));
        sampleRate_ = kDefaultSampleRate;
    }
}

ClipPtr Synth::engineHum() const {
    // 40 Hz fits a whole number of cycles into one second, so the harmonics loop exactly and only
    // the noise needs the crossfade.
    constexpr double f0 = 40.0;
    struct Harmonic {
        int order;
        double amplitude;
    };
    constexpr Harmonic harmonics[] = {{1, 1.0}, {2, 0.55}, {3, 0.35},  {4, 0.6},   {5, 0.18},
                                      {6, 0.3}, {8, 0.2},  {10, 0.08}, {12, 0.05}, {16, 0.03}};
    Noise noise(seed_, kHum);
    double phases[std::size(harmonics)];
    // These draws come before the hiss, so adding or removing a harmonic also changes the hiss.
    for (double& p : phases) p = noise.phase();

    const size_t loop = size_t(sampleRate_);
    const size_t total = loop + framesFor(0.05, sampleRate_);
    std::vector<float> hiss = lowpassNoise(noise, total, 500.0, sampleRate_, 2);
    std::vector<float> signal(total);
    for (size_t i = 0; i < total; ++i) {
        const double t = double(i) / sampleRate_;
        double s = 0.0;
        for (size_t h = 0; h < std::size(harmonics); ++h) {
            const double f = f0 * harmonics[h].order;
            if (f >= 0.45 * sampleRate_) continue;
            s += harmonics[h].amplitude * std::sin(kTwoPi * f * t + phases[h]);
        }
        // 4 Hz completes whole cycles in the one-second loop too, so this modulation meets itself
        // at the seam.
        s *= 1.0 + 0.15 * std::sin(kTwoPi * 4.0 * t);  // slow cylinder-to-cylinder unevenness
        signal[i] = float(s + 0.12 * hiss[i]);
    }
    std::vector<float> out = foldLoop(signal, loop);
    // Scaled after folding, because the crossfade can change the peak.
    scaleToPeak(out, 0.8f);
    return makeClip("engineHum", sampleRate_, std::move(out));
}

ClipPtr Synth::tyreSqueal() const {
    Noise noise(seed_, kSqueal);
    const double wobble1 = noise.phase(), wobble2 = noise.phase(), tremolo = noise.phase();
    const size_t loop = framesFor(0.75, sampleRate_);
    const size_t total = loop + framesFor(0.06, sampleRate_);
    std::vector<float> hissLow = lowpassNoise(noise, total, 2000.0, sampleRate_, 2);
    std::vector<float> hissHigh = lowpassNoise(noise, total, 5000.0, sampleRate_, 2);
    std::vector<float> signal(total);
    double phase = 0.0;
    for (size_t i = 0; i < total; ++i) {
        const double t = double(i) / sampleRate_;
        const double f = 1150.0 + 45.0 * std::sin(kTwoPi * 3.1 * t + wobble1) +
                         25.0 * std::sin(kTwoPi * 7.7 * t + wobble2);
        // The frequency varies, so phase is summed from per-sample steps; computing it as f * t
        // would make it jump whenever f moves.
        phase += kTwoPi * f / sampleRate_;
        const double tone = std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase);
        const double amp = 0.8 + 0.2 * std::sin(kTwoPi * 9.0 * t + tremolo);
        const double band = hissHigh[i] - hissLow[i];
        signal[i] = float(amp * tone + 0.3 * band);
    }
    std::vector<float> out = foldLoop(signal, loop);
    scaleToPeak(out, 0.7f);
    return makeClip("tyreSqueal", sampleRate_, std::move(out));
}

ClipPtr Synth::impact() const {
    Noise noise(seed_, kImpact);
    const size_t n = framesFor(0.4, sampleRate_);
    std::vector<float> crack = lowpassNoise(noise, n, 3000.0, sampleRate_, 1);
    std::vector<float> crunch = lowpassNoise(noise, n, 800.0, sampleRate_, 2);
    std::vector<float> out(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / sampleRate_;
        // Starts at 140 Hz and settles towards 50; after 0.04 s it is near 83 Hz.
        phase += kTwoPi * (50.0 + 90.0 * std::exp(-t / 0.04)) / sampleRate_;  // thump drops in pitch
        const double thump = std::sin(phase) * std::exp(-t / 0.07);
        out[i] = float(thump + 0.8 * crack[i] * std::exp(-t / 0.02) + 0.5 * crunch[i] * std::exp(-t / 0.08));
    }
    // Fading comes before scaling so the 0.9 peak holds for the finished clip; scaling leaves the
    // zero end samples at zero.
    fadeEdges(out, framesFor(0.0015, sampleRate_), framesFor(0.02, sampleRate_));
    scaleToPeak(out, 0.9f);
    return makeClip("impact", sampleRate_, std::move(out));
}

ClipPtr Synth::siren(SirenKind kind) const {
    Noise noise(seed_, kSiren);
    const double period = kind == SirenKind::TwoTone ? 1.0 : 4.0;
    const size_t loop = framesFor(period, sampleRate_);
    const size_t total = loop + framesFor(0.04, sampleRate_);
    // This cutoff gives a time constant of 8 ms: each step closes about 0.26% of the remaining gap
    // at 48000 Hz.
    const double glide = onePoleCoefficient(1.0 / (kTwoPi * 0.008), sampleRate_);
    const double vibratoPhase = noise.phase();
    // The glide starts from the tone the loop ends on, so the first pass sounds like every other.
    double f = kind == SirenKind::TwoTone ? 770.0 : 650.0;
    double phase = 0.0;
    std::vector<float> signal(total);
    for (size_t i = 0; i < total; ++i) {
        const double t = double(i) / sampleRate_;
        // Wraps the surplus past the loop point to the start of the cycle, so 1.02 s of the
        // two-tone siren is treated like 0.02 s and crossfades with matching pitch targets.
        const double cycle = std::fmod(t, period) / period;
        double s;
        if (kind == SirenKind::TwoTone) {
            // The target is 960 Hz for the first half of the cycle and 770 Hz for the second;
            // easing towards it avoids an abrupt pitch step.
            f += glide * ((cycle < 0.5 ? 960.0 : 770.0) - f);
            phase += kTwoPi * f / sampleRate_;
            s = std::sin(phase) + std::sin(3 * phase) / 3 + std::sin(5 * phase) / 5 + std::sin(7 * phase) / 7;
        } else {
            // Sweeps from 650 Hz at the cycle's start to 1500 Hz halfway and back, with a vibrato
            // of 6 Hz either way on top.
            f = 650.0 + 850.0 * (0.5 - 0.5 * std::cos(kTwoPi * cycle)) +
                6.0 * std::sin(kTwoPi * 5.0 * t + vibratoPhase);
            phase += kTwoPi * f / sampleRate_;
            s = std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase);
        }
        signal[i] = float(s);
    }
    std::vector<float> out = foldLoop(signal, loop);
    scaleToPeak(out, 0.7f);
    return makeClip(kind == SirenKind::TwoTone ? "sirenTwoTone" : "sirenWail", sampleRate_, std::move(out));
}

ClipPtr Synth::explosion() const {
    Noise noise(seed_, kExplosion);
    const size_t n = framesFor(2.5, sampleRate_);
    std::vector<float> burst = lowpassNoise(noise, n, 6000.0, sampleRate_, 1);
    std::vector<float> crackle = lowpassNoise(noise, n, 2000.0, sampleRate_, 1);
    std::vector<float> rumble = lowpassNoise(noise, n, 150.0, sampleRate_, 3);
    std::vector<float> out(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / sampleRate_;
        phase += kTwoPi * (30.0 + 8.0 * std::exp(-t / 0.5)) / sampleRate_;
        out[i] = float(burst[i] * std::exp(-t / 0.12) + 0.4 * crackle[i] * std::exp(-t / 0.35) +
                       rumble[i] * std::exp(-t / 0.9) + 0.6 * std::sin(phase) * std::exp(-t / 0.7));
    }
    // The rumble's envelope is still about 6% at 2.5 s, so the closing ramp is needed to end at
    // silence.
    fadeEdges(out, framesFor(0.004, sampleRate_), framesFor(0.1, sampleRate_));
    scaleToPeak(out, 0.95f);
    return makeClip("explosion", sampleRate_, std::move(out));
}

ClipPtr Synth::tone(float frequency, float seconds) const {
    // Written as negated range checks so that NaN, which fails every comparison, is rejected as
    // well.
    if (!(frequency > 0.f && frequency < 0.5f * sampleRate_) || !(seconds > 0.f && seconds <= 600.f)) {
        Log::error("Audio: tone(" + std::to_string(frequency) + " Hz, " + std::to_string(seconds) +
                   " s) out of range, returning an empty clip");
        return makeClip("tone", sampleRate_, {});
    }
    std::vector<float> out(framesFor(seconds, sampleRate_));
    const double step = kTwoPi * frequency / sampleRate_;
    // Phase comes from the index rather than a running sum, so rounding errors do not build up
    // over long tones.
    for (size_t i = 0; i < out.size(); ++i) out[i] = float(std::sin(step * double(i)));
    return makeClip("tone", sampleRate_, std::move(out));
}

}  // namespace engine::audio
