#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/Clip.h"

namespace engine::audio {

using GroupId = int;
inline constexpr GroupId kMasterGroup = 0;
inline constexpr GroupId kInvalidGroup = -1;

// Names one playback. Ids of voices that ended or were stopped go stale: every call taking a
// stale or default id is a no-op.
struct VoiceId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const VoiceId&) const = default;
};

// volume in [0, 4], pitch in [1/16, 16] (2 = an octave up), pan in [-1 left, 1 right]. Values out
// of range are clamped and logged.
struct VoiceParams {
    float volume = 1.f;
    float pitch = 1.f;
    bool loop = false;
    GroupId group = kMasterGroup;
    float pan = 0.f;
};

// Sums voices into interleaved stereo. Control calls come from any thread; mix() runs on the device
// thread (one caller at a time). mix() never allocates and holds the lock only to copy voice state in
// and positions out; the summing itself runs unlocked on a snapshot. Clips stay referenced until
// their voice slot is reused, so a clip is never freed on the device thread.
class Mixer {
public:
    static constexpr int kMaxVoices = 64;
    static constexpr int kMaxGroups = 32;

    explicit Mixer(int sampleRate = kDefaultSampleRate);

    int sampleRate() const { return sampleRate_; }

    // Invalid id (and a log line) for a null or empty clip, an unknown group, or when all voices play.
    VoiceId play(ClipPtr clip, const VoiceParams& params = {});
    void stop(VoiceId id);
    void stopAll();
    // True from play() until stop() or a one-shot's end; a paused voice is still playing.
    bool isPlaying(VoiceId id) const;
    bool isPaused(VoiceId id) const;
    void pause(VoiceId id);
    void resume(VoiceId id);
    void setVolume(VoiceId id, float volume);
    void setPitch(VoiceId id, float pitch);
    void setLoop(VoiceId id, bool loop);
    void setPan(VoiceId id, float pan);
    int playingCount() const;  // voices for which isPlaying() holds

    void setMasterVolume(float volume);  // [0, 1]
    float masterVolume() const;
    // Every voice holds its position and the output is exact silence until unpaused.
    void setPausedAll(bool paused);
    bool pausedAll() const;

    // Groups form a tree under "Master" (kMasterGroup). A name already used under the same parent
    // returns that group; any other misuse returns kInvalidGroup and logs.
    GroupId addGroup(std::string_view name, GroupId parent = kMasterGroup);
    GroupId findGroup(std::string_view name) const;
    // Names a decibel parameter that drives the group's volume; false if the group is unknown or the
    // name is taken. Each group has at most one parameter; exposing again renames it.
    bool exposeParameter(GroupId group, std::string_view name);
    // dB in [-80, 20]: 0 is unity, -80 and below silence. False for an unknown name or a non-finite value.
    bool setParameter(std::string_view name, float dB);
    bool getParameter(std::string_view name, float* dB) const;

    // Overwrites `frames` stereo frames. Output stays in [-1, 1]: a soft limiter bends everything
    // above 0.8 towards full scale. At master volume 0, once every voice has faded out, voices only
    // move on as in advance().
    void mix(float* interleavedStereo, int frames);
    // Moves every playing voice on by `frames` as mix() would, without summing any samples: one-shots
    // still end and framesMixed() still counts, for runs with no output device where nobody listens.
    void advance(int frames);
    // Frames written by mix() so far, silence included.
    std::uint64_t framesMixed() const { return framesMixed_.load(std::memory_order_relaxed); }

private:
    struct Voice {
        ClipPtr clip;
        std::uint32_t generation = 0;
        bool active = false;
        bool paused = false;
        bool loop = false;
        bool inMix = false;  // the device thread reads clip through a raw pointer: do not reuse
        bool fresh = true;   // first buffer starts at the target gain instead of ramping to it
        float volume = 1.f, pitch = 1.f, pan = 0.f;
        GroupId group = kMasterGroup;
        double position = 0.0;
        float gainL = 0.f, gainR = 0.f;  // gains reached at the end of the last buffer
    };
    struct Group {
        std::string name;
        GroupId parent = kInvalidGroup;
        std::string parameter;
        float dB = 0.f;
        float gain = 1.f;
    };
    // What the summing loop needs, copied under the lock.
    struct RenderVoice {
        const Clip* clip;
        int slot;
        std::uint32_t generation;
        bool loop;
        double position, step;
        float startL, startR, endL, endR;
        bool ended;
    };

    Voice* find(VoiceId id);
    const Voice* find(VoiceId id) const;
    static VoiceId makeId(int slot, std::uint32_t generation);
    static float sanitize(const char* what, float v, float lo, float hi, float fallback);
    int groupByParameter(std::string_view name) const;
    void renderVoice(RenderVoice& v, float* out, int frames) const;
    // Under the lock: positions on by `frames` without summing; whether no voice still fades out.
    void advanceVoices(int frames);
    bool mutedVoicesSilent() const;

    const int sampleRate_;
    mutable std::mutex mutex_;
    std::array<Voice, kMaxVoices> voices_;
    std::vector<Group> groups_;  // reserved to kMaxGroups; parents precede children
    float master_ = 1.f;
    bool pausedAll_ = false;
    std::atomic<std::uint64_t> framesMixed_{0};

    // Device-thread scratch, only touched inside mix().
    std::array<RenderVoice, kMaxVoices> render_;
    std::array<float, kMaxGroups> groupGain_;
};

}  // namespace engine::audio
