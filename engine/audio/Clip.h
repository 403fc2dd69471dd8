#pragma once
#include <memory>
#include <string>
#include <vector>

namespace engine::audio {

inline constexpr int kDefaultSampleRate = 48000;

// Immutable mono sound. Samples lie in [-1, 1]; clips are shared read-only between the game
// and the mixer thread, so they are handed around as std::shared_ptr<const Clip>.
struct Clip {
    std::string name;
    int sampleRate = kDefaultSampleRate;
    std::vector<float> samples;

    size_t frames() const { return samples.size(); }
    double seconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0.0; }

    // Builds a clip from untrusted data: non-finite samples become 0 and the rest are clamped to
    // [-1, 1]; a sample rate outside [8 kHz, 192 kHz] falls back to 48 kHz. Each repair is logged.
    static std::shared_ptr<const Clip> create(std::string name, int sampleRate, std::vector<float> samples);
};

using ClipPtr = std::shared_ptr<const Clip>;

}  // namespace engine::audio
