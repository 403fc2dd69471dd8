#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

namespace audio {
class Mixer;
class Device;
struct Clip;
}  // namespace audio
class World;

using AudioClip = std::shared_ptr<const audio::Clip>;

// The world's audio: the mixer every AudioSource plays into, the optional output device, the master
// volume, pause-all, the exposed mixer parameters and the synthesised clips. Without a device the
// mixer still runs, so headless tests see what would play.
class AudioSystem {
public:
    explicit AudioSystem(bool openDevice);
    ~AudioSystem();

    // Without an output device, plays the mixer forward by `realDt` into nowhere, so one-shots end and
    // voices free up in headless runs just as they would with sound. With a device this does nothing.
    void advance(float realDt);

    audio::Mixer& mixer() { return *mixer_; }
    bool hasDevice() const { return deviceOpen_; }

    float masterVolume() const;
    void setMasterVolume(float v);
    bool pausedAll() const { return pausedAll_; }
    void setPausedAll(bool p);

    // Exposed mixer parameters in decibels ("MusicVolume", "SoundsVolume"); false for unknown names.
    bool setParameter(const std::string& name, float dB);
    bool getParameter(const std::string& name, float& dB) const;
    // Mixer group of a source: "Music" or "Sounds" (the default).
    int group(const std::string& name) const;

    // Synthesised clips by name: "engine", "squeal", "impact", "siren", "explosion".
    AudioClip clip(const std::string& name);

private:
    std::unique_ptr<audio::Mixer> mixer_;
    std::unique_ptr<audio::Device> device_;
    bool deviceOpen_ = false;
    bool pausedAll_ = false;
    double pendingFrames_ = 0;
    std::map<std::string, AudioClip> clips_;
    std::map<std::string, int> groups_;
};

// Static access for components.
class AudioListener {
public:
    static float volume();
    static void setVolume(float v);
    static bool pause();
    static void setPause(bool p);
};

}  // namespace engine
