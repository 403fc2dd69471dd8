#include "engine/audio/Clip.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"

namespace engine::audio {

std::shared_ptr<const Clip> Clip::create(std::string name, int sampleRate, std::vector<float> samples) {
    if (sampleRate < 8000 || sampleRate > 192000) {
        Log::error("Audio: clip '" + name + "' has sample rate " + std::to_string(sampleRate) + ", using " +
                   std::to_string(kDefaultSampleRate));
        sampleRate = kDefaultSampleRate;
    }
    size_t nonFinite = 0, clipped = 0;
    for (float& s : samples) {
        if (!std::isfinite(s)) {
            s = 0.f;
            ++nonFinite;
        } else if (s > 1.f || s < -1.f) {
            s = std::clamp(s, -1.f, 1.f);
            ++clipped;
        }
    }
    if (nonFinite > 0) {
        Log::error("Audio: clip '" + name + "' had " + std::to_string(nonFinite) +
                   " non-finite samples, set to 0");
    }
    if (clipped > 0) {
        Log::error("Audio: clip '" + name + "' had " + std::to_string(clipped) +
                   " samples outside [-1, 1], clamped");
    }
    auto clip = std::make_shared<Clip>();
    clip->name = std::move(name);
    clip->sampleRate = sampleRate;
    clip->samples = std::move(samples);
    return clip;
}

}  // namespace engine::audio
