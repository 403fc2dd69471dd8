/*
 * Owns the mixer and the optional output device, and caches the synthesised clips. The constructor
 * sets up two mixer groups before it opens the device, and sources later look those groups up by
 * name. With an open device advance() does nothing; otherwise the caller's time step moves the
 * voices on. AudioListener forwards to the current world's system.
 */
#include "engine/components/AudioSystem.h"

#include "engine/audio/Device.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/Synth.h"
#include "engine/core/World.h"

#include <algorithm>

namespace engine {

AudioSystem::AudioSystem(bool openDevice)
    : mixer_(std::make_unique<audio::Mixer>()), device_(std::make_unique<audio::Device>()) {
    const audio::GroupId music = mixer_->addGroup("Music");
    const audio::GroupId sounds = mixer_->addGroup("Sounds");
    mixer_->exposeParameter(music, "MusicVolume");
    mixer_->exposeParameter(sounds, "SoundsVolume");
    groups_["Music"] = music;
    groups_["Sounds"] = sounds;
    if (openDevice) deviceOpen_ = device_->open(*mixer_);
}

// Closes the device while the mixer it was opened on still exists.
AudioSystem::~AudioSystem() {
    if (device_) device_->close();
}

void AudioSystem::advance(float realDt) {
    // The negated comparison turns away a NaN step too.
    if (deviceOpen_ || !(realDt > 0.f)) return;
    // Whole frames are played and the fraction is kept: at a rate of 48000, a step of 1/144 s
    // makes 333.33 frames, so 333 play and 0.33 waits for the next call.
    pendingFrames_ += static_cast<double>(realDt) * mixer_->sampleRate();
    // Nobody hears a run without an output device: voices only move on (one-shots end), unsummed.
    const auto n = static_cast<int>(pendingFrames_);
    if (n <= 0) return;
    mixer_->advance(n);
    pendingFrames_ -= n;
}

float AudioSystem::masterVolume() const {
    return mixer_->masterVolume();
}
void AudioSystem::setMasterVolume(float v) {
    mixer_->setMasterVolume(std::clamp(v, 0.f, 1.f));
}

void AudioSystem::setPausedAll(bool p) {
    pausedAll_ = p;
    mixer_->setPausedAll(p);
}

bool AudioSystem::setParameter(const std::string& name, float dB) {
    return mixer_->setParameter(name, dB);
}
bool AudioSystem::getParameter(const std::string& name, float& dB) const {
    return mixer_->getParameter(name, &dB);
}

int AudioSystem::group(const std::string& name) const {
    auto it = groups_.find(name);
    // The constructor has added "Sounds", so at() finds it.
    return it == groups_.end() ? groups_.at("Sounds") : it->second;
}

AudioClip AudioSystem::clip(const std::string& name) {
    if (auto it = clips_.find(name); it != clips_.end()) return it->second;
    static const audio::Synth synth(7);
    AudioClip c;
    if (name == "engine")
        c = synth.engineHum();
    else if (name == "squeal")
        c = synth.tyreSqueal();
    else if (name == "impact")
        c = synth.impact();
    else if (name == "siren")
        c = synth.siren();
    else if (name == "explosion")
        c = synth.explosion();
    // An unknown name yields a null clip and is not cached.
    if (c) clips_[name] = c;
    return c;
}

float AudioListener::volume() {
    return World::current().audio().masterVolume();
}
void AudioListener::setVolume(float v) {
    World::current().audio().setMasterVolume(v);
}
bool AudioListener::pause() {
    return World::current().audio().pausedAll();
}
void AudioListener::setPause(bool p) {
    World::current().audio().setPausedAll(p);
}

}  // namespace engine
