#pragma once
#include <cstdint>

#include "engine/audio/Clip.h"

namespace engine::audio {

enum class SirenKind { TwoTone, Wail };

// Builds the game's sounds at start-up; the repository ships no audio files. Output is a pure
// function of (seed, sample rate): every clip draws its noise from its own stream, so the call
// order does not matter. Loops are made seamless (last sample flows into the first); one-shots
// start and end at silence.
class Synth {
public:
    explicit Synth(std::uint32_t seed = 1, int sampleRate = kDefaultSampleRate);

    // One second at pitch 1: harmonics of a 40 Hz fundamental with a little noise. The caller
    // raises the voice pitch with engine speed.
    ClipPtr engineHum() const;
    ClipPtr tyreSqueal() const;                                // loop
    ClipPtr impact() const;                                    // one shot
    ClipPtr siren(SirenKind kind = SirenKind::TwoTone) const;  // loop
    ClipPtr explosion() const;                                 // one shot
    // Sine at full scale starting at phase 0. frequency must lie in (0, sampleRate / 2) and seconds in
    // (0, 600]; otherwise the error is logged and the clip is empty.
    ClipPtr tone(float frequency, float seconds) const;

    int sampleRate() const { return sampleRate_; }

private:
    std::uint32_t seed_;
    int sampleRate_;
};

}  // namespace engine::audio
