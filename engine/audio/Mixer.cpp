#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/base/Log.h"

namespace engine::audio {
namespace {

// Gain changes are spread over this many frames so per-buffer volume updates do not click.
constexpr int kRampFrames = 256;
constexpr float kLimiterKnee = 0.8f;
constexpr float kSilenceDb = -80.f;
constexpr float kMaxDb = 20.f;

// Nullopt for a non-finite value; out-of-range values are clamped. Both are logged.
std::optional<float> checked(const char* what, float v, float lo, float hi) {
    if (!std::isfinite(v)) {
        Log::error(std::string("Audio: ") + what + " is not a finite number, ignored");
        return std::nullopt;
    }
    if (v < lo || v > hi) {
        Log::error(std::string("Audio: ") + what + " " + std::to_string(v) + " outside [" +
                   std::to_string(lo) + ", " + std::to_string(hi) + "], clamped");
        return std::clamp(v, lo, hi);
    }
    return v;
}

std::optional<float> checkedVolume(float v) {
    return checked("volume", v, 0.f, 4.f);
}
std::optional<float> checkedPitch(float v) {
    return checked("pitch", v, 1.f / 16.f, 16.f);
}
std::optional<float> checkedPan(float v) {
    return checked("pan", v, -1.f, 1.f);
}

float dbToGain(float dB) {
    return dB <= kSilenceDb ? 0.f : std::pow(10.f, dB / 20.f);
}

// Identity up to the knee, then a tanh shoulder that approaches but never passes full scale.
// NaN becomes silence rather than reaching the device.
float limit(float x) {
    const float a = std::abs(x);
    if (a <= kLimiterKnee) return x;
    if (!(a > kLimiterKnee)) return 0.f;
    const float headroom = 1.f - kLimiterKnee;
    const float y = kLimiterKnee + headroom * std::tanh((a - kLimiterKnee) / headroom);
    return std::copysign(std::min(y, 1.f), x);
}

}  // namespace

Mixer::Mixer(int sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : kDefaultSampleRate) {
    if (sampleRate <= 0) {
        Log::error("Audio: mixer sample rate " + std::to_string(sampleRate) + " invalid, using " +
                   std::to_string(kDefaultSampleRate));
    }
    groups_.reserve(kMaxGroups);
    groups_.push_back(Group{"Master", kInvalidGroup, {}, 0.f, 1.f});
}

VoiceId Mixer::makeId(int slot, std::uint32_t generation) {
    return VoiceId{(std::uint64_t(generation) << 32) | std::uint32_t(slot)};
}

Mixer::Voice* Mixer::find(VoiceId id) {
    const auto slot = std::uint32_t(id.value & 0xffffffffu);
    const auto generation = std::uint32_t(id.value >> 32);
    if (generation == 0 || slot >= std::uint32_t(kMaxVoices)) return nullptr;
    Voice& v = voices_[slot];
    return v.active && v.generation == generation ? &v : nullptr;
}

const Mixer::Voice* Mixer::find(VoiceId id) const {
    return const_cast<Mixer*>(this)->find(id);
}

VoiceId Mixer::play(ClipPtr clip, const VoiceParams& params) {
    if (!clip) {
        Log::error("Audio: play() without a clip");
        return {};
    }
    if (clip->samples.empty() || clip->sampleRate <= 0) {
        Log::error("Audio: clip '" + clip->name + "' is empty or has no sample rate, not played");
        return {};
    }
    const float volume = checkedVolume(params.volume).value_or(1.f);
    const float pitch = checkedPitch(params.pitch).value_or(1.f);
    const float pan = checkedPan(params.pan).value_or(0.f);

    ClipPtr released;  // the slot's previous clip, dropped after unlocking
    VoiceId id;
    bool knownGroup = true;
    {
        std::lock_guard lock(mutex_);
        knownGroup = params.group >= 0 && params.group < GroupId(groups_.size());
        for (int slot = 0; knownGroup && slot < kMaxVoices; ++slot) {
            Voice& v = voices_[slot];
            if (v.active || v.inMix) continue;
            released = std::move(v.clip);
            v.clip = std::move(clip);
            if (++v.generation == 0) v.generation = 1;
            v.active = true;
            v.paused = false;
            v.loop = params.loop;
            v.fresh = true;
            v.volume = volume;
            v.pitch = pitch;
            v.pan = pan;
            v.group = params.group;
            v.position = 0.0;
            id = makeId(slot, v.generation);
            break;
        }
    }
    if (!knownGroup) {
        Log::error("Audio: clip '" + clip->name + "' sent to unknown group " + std::to_string(params.group));
    } else if (!id) {
        Log::error("Audio: all " + std::to_string(kMaxVoices) + " voices busy, '" + clip->name +
                   "' not played");
    }
    return id;
}

void Mixer::stop(VoiceId id) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->active = false;
}

void Mixer::stopAll() {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) v.active = false;
}

bool Mixer::isPlaying(VoiceId id) const {
    std::lock_guard lock(mutex_);
    return find(id) != nullptr;
}

bool Mixer::isPaused(VoiceId id) const {
    std::lock_guard lock(mutex_);
    const Voice* v = find(id);
    return v && v->paused;
}

void Mixer::pause(VoiceId id) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->paused = true;
}

void Mixer::resume(VoiceId id) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->paused = false;
}

void Mixer::setVolume(VoiceId id, float volume) {
    const auto value = checkedVolume(volume);
    if (!value) return;
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->volume = *value;
}

void Mixer::setPitch(VoiceId id, float pitch) {
    const auto value = checkedPitch(pitch);
    if (!value) return;
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->pitch = *value;
}

void Mixer::setLoop(VoiceId id, bool loop) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->loop = loop;
}

void Mixer::setPan(VoiceId id, float pan) {
    const auto value = checkedPan(pan);
    if (!value) return;
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->pan = *value;
}

int Mixer::playingCount() const {
    std::lock_guard lock(mutex_);
    return int(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

void Mixer::setMasterVolume(float volume) {
    const auto value = checked("master volume", volume, 0.f, 1.f);
    if (!value) return;
    std::lock_guard lock(mutex_);
    master_ = *value;
}

float Mixer::masterVolume() const {
    std::lock_guard lock(mutex_);
    return master_;
}

void Mixer::setPausedAll(bool paused) {
    std::lock_guard lock(mutex_);
    pausedAll_ = paused;
}

bool Mixer::pausedAll() const {
    std::lock_guard lock(mutex_);
    return pausedAll_;
}

GroupId Mixer::addGroup(std::string_view name, GroupId parent) {
    std::string error;
    GroupId id = kInvalidGroup;
    {
        std::lock_guard lock(mutex_);
        const auto existing =
            std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.name == name; });
        if (name.empty()) {
            error = "Audio: a group needs a name";
        } else if (parent < 0 || parent >= GroupId(groups_.size())) {
            error = "Audio: group '" + std::string(name) + "' has unknown parent " + std::to_string(parent);
        } else if (existing != groups_.end()) {
            if (existing->parent == parent) {
                id = GroupId(existing - groups_.begin());
            } else {
                error = "Audio: group '" + std::string(name) + "' already exists under another parent";
            }
        } else if (groups_.size() >= size_t(kMaxGroups)) {
            error = "Audio: group limit " + std::to_string(kMaxGroups) + " reached, '" + std::string(name) +
                    "' not added";
        } else {
            id = GroupId(groups_.size());
            groups_.push_back(Group{std::string(name), parent, {}, 0.f, 1.f});
        }
    }
    if (!error.empty()) Log::error(error);
    return id;
}

GroupId Mixer::findGroup(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < groups_.size(); ++i) {
        if (groups_[i].name == name) return GroupId(i);
    }
    return kInvalidGroup;
}

int Mixer::groupByParameter(std::string_view name) const {
    for (size_t i = 0; i < groups_.size(); ++i) {
        if (!groups_[i].parameter.empty() && groups_[i].parameter == name) return int(i);
    }
    return kInvalidGroup;
}

bool Mixer::exposeParameter(GroupId group, std::string_view name) {
    std::string error;
    {
        std::lock_guard lock(mutex_);
        const int owner = groupByParameter(name);
        if (name.empty()) {
            error = "Audio: a parameter needs a name";
        } else if (group < 0 || group >= GroupId(groups_.size())) {
            error = "Audio: parameter '" + std::string(name) + "' for unknown group " + std::to_string(group);
        } else if (owner != kInvalidGroup && owner != group) {
            error = "Audio: parameter '" + std::string(name) + "' already belongs to group '" +
                    groups_[size_t(owner)].name + "'";
        } else {
            groups_[size_t(group)].parameter = std::string(name);
        }
    }
    if (!error.empty()) Log::error(error);
    return error.empty();
}

bool Mixer::setParameter(std::string_view name, float dB) {
    if (!std::isfinite(dB)) {
        Log::error("Audio: parameter '" + std::string(name) + "' set to a non-finite value, ignored");
        return false;
    }
    if (dB > kMaxDb) {
        Log::error("Audio: parameter '" + std::string(name) + "' " + std::to_string(dB) +
                   " dB above +20 dB, clamped");
        dB = kMaxDb;
    }
    dB = std::max(dB, kSilenceDb);
    {
        std::lock_guard lock(mutex_);
        const int g = groupByParameter(name);
        if (g != kInvalidGroup) {
            groups_[size_t(g)].dB = dB;
            groups_[size_t(g)].gain = dbToGain(dB);
            return true;
        }
    }
    Log::error("Audio: unknown parameter '" + std::string(name) + "'");
    return false;
}

bool Mixer::getParameter(std::string_view name, float* dB) const {
    std::lock_guard lock(mutex_);
    const int g = groupByParameter(name);
    if (g == kInvalidGroup) return false;
    if (dB) *dB = groups_[size_t(g)].dB;
    return true;
}

void Mixer::mix(float* out, int frames) {
    if (!out || frames <= 0) return;
    std::fill(out, out + 2 * size_t(frames), 0.f);
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        if (!pausedAll_ && master_ <= 0.f && mutedVoicesSilent()) {
            // Muted and every fade-out done: nothing to hear, so voices only move on.
            advanceVoices(frames);
            framesMixed_.fetch_add(std::uint64_t(frames), std::memory_order_relaxed);
            return;
        }
        if (!pausedAll_) {
            for (size_t g = 0; g < groups_.size(); ++g) {
                const GroupId parent = groups_[g].parent;
                groupGain_[g] = groups_[g].gain * (parent >= 0 ? groupGain_[size_t(parent)] : master_);
            }
            for (int slot = 0; slot < kMaxVoices; ++slot) {
                Voice& v = voices_[slot];
                if (!v.active || v.paused) continue;
                const float gain = v.volume * groupGain_[size_t(v.group)];
                const float left = gain * std::min(1.f, 1.f - v.pan);
                const float right = gain * std::min(1.f, 1.f + v.pan);
                if (v.fresh) {
                    v.gainL = left;
                    v.gainR = right;
                    v.fresh = false;
                }
                const double step = double(v.pitch) * v.clip->sampleRate / sampleRate_;
                render_[size_t(count++)] =
                    RenderVoice{v.clip.get(), slot,    v.generation, v.loop, v.position, step,
                                v.gainL,      v.gainR, left,         right,  false};
                v.gainL = left;
                v.gainR = right;
                v.inMix = true;
            }
        }
    }
    framesMixed_.fetch_add(std::uint64_t(frames), std::memory_order_relaxed);
    if (count == 0) return;

    for (int i = 0; i < count; ++i) renderVoice(render_[size_t(i)], out, frames);
    for (size_t i = 0; i < 2 * size_t(frames); ++i) out[i] = limit(out[i]);

    std::lock_guard lock(mutex_);
    for (int i = 0; i < count; ++i) {
        const RenderVoice& r = render_[size_t(i)];
        Voice& v = voices_[size_t(r.slot)];
        v.inMix = false;
        if (!v.active || v.generation != r.generation) continue;
        v.position = r.position;
        if (r.ended) v.active = false;
    }
}

void Mixer::advance(int frames) {
    if (frames <= 0) return;
    std::lock_guard lock(mutex_);
    framesMixed_.fetch_add(std::uint64_t(frames), std::memory_order_relaxed);
    if (!pausedAll_) advanceVoices(frames);
}

bool Mixer::mutedVoicesSilent() const {
    for (const Voice& v : voices_)
        if (v.active && !v.paused && !v.fresh && (v.gainL != 0.f || v.gainR != 0.f)) return false;
    return true;
}

void Mixer::advanceVoices(int frames) {
    for (Voice& v : voices_) {
        if (!v.active || v.paused || v.inMix) continue;
        const double length = double(v.clip->samples.size());
        const double step = double(v.pitch) * v.clip->sampleRate / sampleRate_;
        v.position += step * frames;
        if (v.position < length) continue;
        if (!v.loop)
            v.active = false;
        else
            v.position = std::fmod(v.position, length);
    }
}

void Mixer::renderVoice(RenderVoice& v, float* out, int frames) const {
    const float* s = v.clip->samples.data();
    const size_t n = v.clip->samples.size();
    const double length = double(n);
    const int ramp = std::min(frames, kRampFrames);
    const float dl = (v.endL - v.startL) / float(ramp);
    const float dr = (v.endR - v.startR) / float(ramp);
    float left = v.startL, right = v.startR;
    double pos = v.position;
    for (int i = 0; i < frames; ++i) {
        if (i < ramp) {
            left = i + 1 == ramp ? v.endL : left + dl;
            right = i + 1 == ramp ? v.endR : right + dr;
        }
        const auto index = size_t(pos);
        const float frac = float(pos - double(index));
        const float a = s[index];
        const float b = index + 1 < n ? s[index + 1] : (v.loop ? s[0] : 0.f);
        const float x = a + (b - a) * frac;
        out[2 * i] += x * left;
        out[2 * i + 1] += x * right;
        pos += v.step;
        if (pos >= length) {
            if (!v.loop) {
                v.ended = true;
                break;
            }
            pos -= length;
            if (pos >= length) pos = std::fmod(pos, length);
        }
    }
    v.position = pos;
}

}  // namespace engine::audio
