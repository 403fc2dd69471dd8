#include "game/online/InterpolatorBase.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/MP_PlayerActions.h"

void InterpolatorBase::awake() {
    to = from = previous = snapshot(-100);
}

void InterpolatorBase::start() {
    mpActions = getComponent<MP_PlayerActions>();
    if (!mpActions) mpActions = gameObject().addComponent<MP_PlayerActions>();
    const int ticks = std::clamp(CoolMultiplayerManager::TransformTicks.get(), 1, 200);
    timeToReachTarget = CoolMultiplayerManager::ReportingDelay.get() / static_cast<float>(ticks);
}

void InterpolatorBase::performActions(const std::vector<Sample::OnlineAction>& actions) {
    if (!mpActions) mpActions = getComponent<MP_PlayerActions>();
    if (!mpActions) mpActions = gameObject().addComponent<MP_PlayerActions>();
    mpActions->PerformActions(actions);
}

void InterpolatorBase::update() {
    step(engine::Time::unscaledDeltaTime());
}

float InterpolatorBase::catchUpRate() const {
    if (futureTransformUpdates.empty() || timeToReachTarget <= 0) return 1.f;
    // Right after a report a healthy stream leaves one report's ticks plus a few more buffered, and
    // one tick fewer for each tick interval since. More than that is delay the car gathered while
    // starved (lost reports, a segment across the lost ticks) or from a late report arriving with the
    // next: played back faster until it is won back, so it does not stay behind for good.
    const float ticks = static_cast<float>(std::max(1, CoolMultiplayerManager::TransformTicks.get()));
    const float sinceBatch = (clock_ - batchAt_) / timeToReachTarget;
    const float expected = std::max(kLowWater, ticks + kLowWater - sinceBatch);
    const float ahead = static_cast<float>(futureTransformUpdates.back().tickID) - playbackTick();
    const float excess = ahead - expected - kDeadBand;
    return 1.f + std::clamp(excess / kFullCatchUpTicks, 0.f, 1.f) * (kMaxCatchUpRate - 1.f);
}

void InterpolatorBase::step(float dt) {
    clock_ += dt;
    const float rate = catchUpRate();
    if (rate > 1.f)
        dt *= rate;
    else if (futureTransformUpdates.size() < 3 || CoolMultiplayerManager::TransformTicks.get() < 3)
        dt /= 1.2f;
    timeElapsed += dt;
    const float seg = segmentSeconds();
    lerpAmount = seg > 0 ? timeElapsed / seg : 1.f;
    InterpolatePosition();
}

InterpolatorBase::Sample InterpolatorBase::snapshot(int32_t tick) const {
    return Sample(tick, modelPosition(), modelRotation(), engine::Vec3(0), engine::Vec3(0));
}

engine::Vec3 InterpolatorBase::modelPosition() const {
    return transform().position();
}
engine::Quat InterpolatorBase::modelRotation() const {
    return transform().rotation();
}
engine::Vec3 InterpolatorBase::drawnPosition() const {
    return transform().position();
}

float InterpolatorBase::playbackTick() const {
    const float t = std::clamp(lerpAmount, 0.f, 1.f);
    return static_cast<float>(from.tickID) + t * static_cast<float>(to.tickID - from.tickID);
}

void InterpolatorBase::placeAt(const Sample& s) {
    transform().setPositionAndRotation(s.Position, s.Rotation);
}

void InterpolatorBase::advance() {
    selfTickID = to.tickID;
    if (futureTransformUpdates.empty()) return;  // hold at `to` until samples arrive
    const float overrun = timeElapsed - segmentSeconds();
    // A segment that ended while the buffer was empty starts the next one afresh; otherwise the part of
    // the frame past the segment's end counts toward the next one, so playback keeps real speed.
    const bool starved = overrun > timeToReachTarget;
    // Taken from the buffer before its actions run: an action may hand this car's state to another
    // model (a profile change).
    Sample next = std::move(futureTransformUpdates.front());
    futureTransformUpdates.pop_front();
    if (next.IsTeleport) {
        to = next;
        from = next;
        previous = next;
        segmentTicks = 1;
        placeAt(next);
        ++teleportsApplied;
    } else {
        previous = std::move(to);
        to = std::move(next);
        from = snapshot(selfTickID);
        const int maxSpan = std::max(1, CoolMultiplayerManager::TransformTicks.get() *
                                            (CoolMultiplayerManager::BufferingMult.get() + 1));
        segmentTicks = std::clamp(to.tickID - selfTickID, 1, maxSpan);
    }
    timeElapsed = starved ? 0.f : std::clamp(overrun, 0.f, segmentSeconds());
    lerpAmount = timeElapsed / std::max(segmentSeconds(), 1e-6f);
    if (!to.onlineActions.empty()) performActions(to.onlineActions);
}

void InterpolatorBase::TakeOver(const InterpolatorBase& old) {
    selfTickID = old.selfTickID;
    timeElapsed = old.timeElapsed;
    timeToReachTarget = old.timeToReachTarget;
    futureTransformUpdates = old.futureTransformUpdates;
    to = old.to;
    previous = old.previous;
    from = snapshot(old.from.tickID);
    lerpAmount = old.lerpAmount;
    segmentTicks = old.segmentTicks;
    clock_ = old.clock_;
    batchAt_ = old.batchAt_;
    placed_ = old.placed_;
}

void InterpolatorBase::NewUpdate(const Sample& sample) {
    if (sample.tickID <= selfTickID && !sample.IsTeleport) return;
    auto it = std::find_if(futureTransformUpdates.begin(), futureTransformUpdates.end(),
                           [&](const Sample& s) { return s.tickID > sample.tickID; });
    futureTransformUpdates.insert(it, sample);
}

void InterpolatorBase::LoadTicksArray(const std::vector<Sample>& samples) {
    if (samples.empty()) return;
    if (DEBUG) engine::Log::message("LastTick:" + std::to_string(samples.back().tickID));
    if (samples.back().tickID <= selfTickID) return;
    work_.clear();
    for (const Sample& s : samples) {
        if (s.tickID <= selfTickID) continue;
        const bool buffered = std::any_of(futureTransformUpdates.begin(), futureTransformUpdates.end(),
                                          [&](const Sample& b) { return b.tickID == s.tickID; });
        if (!buffered) work_.push_back(s);
    }
    if (work_.empty()) return;
    batchAt_ = clock_;
    const int32_t lastKnown =
        futureTransformUpdates.empty() ? selfTickID : futureTransformUpdates.back().tickID;
    const int32_t limit =
        CoolMultiplayerManager::TransformTicks.get() * (CoolMultiplayerManager::BufferingMult.get() + 1);
    if (!placed_) {
        // The first samples ever: the car appears where its player is instead of sweeping in from
        // wherever the model was made.
        placed_ = true;
        futureTransformUpdates.assign(work_.begin(), work_.end());
        to = from = previous = futureTransformUpdates.front();
        futureTransformUpdates.pop_front();
        selfTickID = to.tickID;
        segmentTicks = 1;
        // The segment toward the first sample is over: the next frame heads for the second.
        timeElapsed = segmentSeconds();
        lerpAmount = 1.f;
        placeAt(to);
        if (!to.onlineActions.empty()) performActions(to.onlineActions);
        return;
    }
    if (static_cast<int64_t>(work_.front().tickID) - lastKnown <= limit) {
        if (work_.front().tickID > lastKnown) {
            futureTransformUpdates.insert(futureTransformUpdates.end(), work_.begin(), work_.end());
        } else {
            // A report that arrived after a later one (two requests in flight): merged in tick order,
            // so the car never runs back over ground it has covered.
            for (const Sample& s : work_) NewUpdate(s);
        }
        return;
    }
    // Too far behind: drop the buffer and catch up with the new batch from where the car is.
    ++catchUpJumps;
    futureTransformUpdates.assign(work_.begin(), work_.end());
    to = futureTransformUpdates.front();
    selfTickID = to.tickID - 1;
    from = snapshot(selfTickID);
    segmentTicks = 1;
}
