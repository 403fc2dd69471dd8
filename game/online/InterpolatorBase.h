#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/online/MPPlayer.h"

class MP_PlayerActions;

// Plays a remote car's received samples back as smooth movement: one segment per sample, as long as the
// sender took between the two samples, carrying out each sample's actions when the segment toward it
// begins. Keeps a buffer of future samples, plays slower while it runs low, drops it and jumps when a
// batch arrives too far ahead, and jumps at once to a teleport sample. Runs on real (unscaled) time.
// The variants move the model: `InterpolatorTransfrom` through its transform, `InterpolatorRB` through
// its rigid body.
class InterpolatorBase : public engine::Component {
public:
    using Sample = MPPlayer::TransformOnlineData;

    int32_t selfTickID = -100;
    float timeElapsed = 0;
    float timeToReachTarget = 0.05f;
    bool DEBUG = false;
    std::deque<Sample> futureTransformUpdates;
    Sample to, from, previous;
    engine::Ref<MP_PlayerActions> mpActions;
    float lerpAmount = 0;
    // Ticks the current segment spans: a segment toward a sample several ticks on (reports lost on the
    // way) lasts that many tick intervals, so the car keeps its speed instead of leaping.
    int segmentTicks = 1;

    // A batch of samples in tick order (from one record).
    void LoadTicksArray(const std::vector<Sample>& samples);
    void NewUpdate(const Sample& sample);
    // Continues where `old` (the interpolator of the model shown before) stands: its buffer and
    // timeline, from this model's pose.
    void TakeOver(const InterpolatorBase& old);
    // Moves the model for this frame; the variants override it.
    virtual void InterpolatePosition() {}

    // Where the model is drawn this frame.
    virtual engine::Vec3 drawnPosition() const;
    // The sender's tick the timeline stands at (fractional inside a segment).
    float playbackTick() const;
    // Counts, for tests and the trace: catch-up jumps and teleports applied.
    int catchUpJumps = 0;
    int teleportsApplied = 0;

    void awake() override;
    void start() override;
    void update() override;

protected:
    // Frame step shared by the variants; `dt` is real seconds.
    void step(float dt);
    // How much faster than real time the timeline runs this frame: above 1 while it stands further
    // behind the newest sample than a healthy stream leaves it.
    float catchUpRate() const;
    void advance();
    void performActions(const std::vector<Sample::OnlineAction>& actions);
    Sample snapshot(int32_t tick) const;
    virtual engine::Vec3 modelPosition() const;
    virtual engine::Quat modelRotation() const;
    // Puts the model at a sample at once (teleport, first sample).
    virtual void placeAt(const Sample& s);
    float segmentSeconds() const { return timeToReachTarget * static_cast<float>(segmentTicks); }

private:
    // Catch-up: ticks of slack a healthy stream keeps, ticks ignored as jitter, ticks of extra delay
    // at which playback reaches its top rate.
    static constexpr float kLowWater = 1.f;
    static constexpr float kDeadBand = 2.f;
    static constexpr float kFullCatchUpTicks = 4.f;
    static constexpr float kMaxCatchUpRate = 1.5f;
    bool placed_ = false;  // the model has been put at its first sample
    float clock_ = 0;      // real seconds this interpolator has run
    float batchAt_ = 0;    // `clock_` when the last batch brought new samples
    std::vector<Sample> work_;
};
