/*
 * Drives one mixer voice, voice_, from the component's public fields. play() replaces that voice,
 * and lateUpdate() then pushes volume, pitch and loop to it until the mixer reports it finished.
 * One-shots start voices of their own, which voice_ never tracks.
 */
#include "engine/components/AudioSource.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

#include <algorithm>

namespace engine {
namespace {
AudioSystem& audioOf(const Component& c) {
    return c.gameObject().world().audio();
}
}  // namespace

audio::VoiceParams AudioSource::params() const {
    audio::VoiceParams p;
    p.volume = mute ? 0.f : std::clamp(volume, 0.f, 1.f);
    p.pitch = std::clamp(pitch, 1.f / 16.f, 16.f);
    p.loop = loop;
    p.group = audioOf(*this).group(outputGroup);
    return p;
}

void AudioSource::awake() {
    if (playOnAwake && clip) play();
}

void AudioSource::play() {
    auto& mixer = audioOf(*this).mixer();
    // Without this, a voice still playing would go on with its id lost.
    mixer.stop(voice_);
    voice_ = clip ? mixer.play(clip, params()) : audio::VoiceId{};
}

void AudioSource::stop() {
    audioOf(*this).mixer().stop(voice_);
    voice_ = {};
}

void AudioSource::pause() {
    audioOf(*this).mixer().pause(voice_);
}
void AudioSource::unPause() {
    audioOf(*this).mixer().resume(voice_);
}

bool AudioSource::isPlaying() const {
    auto& mixer = audioOf(*this).mixer();
    return mixer.isPlaying(voice_) && !mixer.isPaused(voice_);
}

void AudioSource::playOneShot(const AudioClip& c, float volumeScale) {
    if (!c) return;
    audio::VoiceParams p = params();
    p.loop = false;
    // The scale may lift the level past the 1 that params() allows: volume 0.5 at scale 4 gives 2.
    p.volume = std::clamp(p.volume * volumeScale, 0.f, 4.f);
    audioOf(*this).mixer().play(c, p);
}

void AudioSource::lateUpdate() {
    if (!voice_) return;
    auto& mixer = audioOf(*this).mixer();
    if (!mixer.isPlaying(voice_)) {
        voice_ = {};
        return;
    }
    // The group is not pushed, so a new outputGroup counts from the next play() or one-shot.
    const audio::VoiceParams p = params();
    mixer.setVolume(voice_, p.volume);
    mixer.setPitch(voice_, p.pitch);
    mixer.setLoop(voice_, p.loop);
}

void AudioSource::onDisable() {
    stop();
}
void AudioSource::onDestroy() {
    stop();
}

}  // namespace engine
