#pragma once
#include <memory>
#include <string>

#include "engine/audio/Mixer.h"
#include "engine/components/AudioSystem.h"
#include "engine/core/Component.h"

namespace engine {

// Plays a clip into the world's mixer. Volume, pitch and loop may change while playing; the mixer
// follows once per frame. A disabled or destroyed source stops.
class AudioSource : public Component {
public:
    AudioClip clip;
    float volume = 1.f;
    float pitch = 1.f;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = false;
    std::string outputGroup = "Sounds";  // "Sounds" or "Music"

    void play();
    void stop();
    void pause();
    void unPause();
    bool isPlaying() const;
    void playOneShot(const AudioClip& c, float volumeScale = 1.f);

    void awake() override;
    void onDisable() override;
    void onDestroy() override;
    void lateUpdate() override;

private:
    audio::VoiceParams params() const;
    audio::VoiceId voice_;
};

}  // namespace engine
