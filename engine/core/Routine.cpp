/*
 * Runs coroutines as routines that wait for frames, times, conditions, physics steps or other
 * routines. Each co_await records in the promise what to wait for and suspends; the scheduler
 * keeps the handles in a flat list and, on each pass, resumes those whose wait is over. Routines
 * may start or stop others while they run, so entries are nulled during a pass and removed only
 * when no pass or start is active. The shared RoutineState outlives the coroutine and tells
 * handles and waiting routines that it has ended.
 */
#include "engine/core/Routine.h"

#include <algorithm>
#include <exception>

#include "engine/base/Log.h"
#include "engine/core/Component.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/World.h"

namespace engine {

// Marks the routine finished at once, so routines awaiting it can go on, but leaves the coroutine
// itself for the scheduler to destroy.
void RoutineHandle::stop() const {
    if (state_ && !state_->finished) {
        state_->stopRequested = true;
        state_->finished = true;
    }
}

// The exception ends here after being logged. The routine then counts as finished, and one that
// awaits it continues as after a normal end.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::error(std::string("Routine failed: ") + e.what());
    } catch (...) {
        Log::error("Routine failed with an unknown exception");
    }
}

std::suspend_always Routine::promise_type::await_transform(NextFrame) {
    kind = WaitKind::Frame;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitSeconds w) {
    kind = WaitKind::ScaledTime;
    // Stored as an absolute time: a wait of 0.5 begun at time 12 ends on the first frame pass at
    // 12.5 or later.
    until = World::current().clock().time + w.seconds;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitRealSeconds w) {
    kind = WaitKind::RealTime;
    until = World::current().clock().unscaledTime + w.seconds;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitUntil w) {
    kind = WaitKind::Condition;
    condition = std::move(w.condition);
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitWhile w) {
    kind = WaitKind::ConditionFalse;
    condition = std::move(w.condition);
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitFixedStep) {
    kind = WaitKind::FixedStep;
    // Remembers the current step count; a wait begun at step 7 is over once the count reaches 8.
    until = static_cast<double>(World::current().clock().fixedStepCount);
    return {};
}
std::suspend_always Routine::promise_type::await_transform(const RoutineHandle& h) {
    kind = WaitKind::Handle;
    awaited = h.state();
    return {};
}
std::suspend_always Routine::promise_type::await_transform(Routine&& nested) {
    kind = WaitKind::Handle;
    // The nested routine runs up to its first wait right here, before the outer one suspends. Even
    // if it finishes at once, the outer one resumes only in a later frame.
    awaited = World::current().routines().start(owner, std::move(nested)).state();
    return {};
}

RoutineHandle RoutineScheduler::start(Component* owner, Routine routine) {
    Handle h = routine.release();
    if (!h) return {};
    // This copy keeps the state alive after the coroutine, and its promise with it, is destroyed
    // below.
    auto state = h.promise().state;
    h.promise().owner = owner;
    const uint64_t frame = World::current().clock().frameCount;
    entries_.push_back({h, owner, owner ? owner->weakSelf() : std::weak_ptr<const void>{}, frame});
    // An index is kept rather than a reference, since resuming may start more routines and
    // reallocate the vector. The raised passDepth_ holds off compact, so the index stays right.
    const size_t index = entries_.size() - 1;
    ++passDepth_;
    running_.push_back(h);
    h.resume();
    running_.pop_back();
    --passDepth_;
    Entry& e = entries_[index];
    e.waitFrame = frame;
    if (h.done() || state->stopRequested) {
        state->finished = true;
        h.destroy();
        e.h = nullptr;
    }
    if (passDepth_ == 0) compact();
    return RoutineHandle(state);
}

bool RoutineScheduler::ready(const Entry& e, uint64_t frame, double scaledTime, double realTime,
                             bool fixedPass) const {
    const auto& p = e.h.promise();
    if (fixedPass) {
        return p.kind == Routine::WaitKind::FixedStep &&
               static_cast<double>(World::current().clock().fixedStepCount) > p.until;
    }
    // A routine that last ran in frame 10 is not resumed before frame 11, even if its wait is
    // already over. Fixed-step waits skip this test, so several steps within one frame can each
    // resume the routine.
    if (p.kind == Routine::WaitKind::FixedStep || frame <= e.waitFrame) return false;
    switch (p.kind) {
        case Routine::WaitKind::None:
        case Routine::WaitKind::Frame:
            return true;
        case Routine::WaitKind::ScaledTime:
            return scaledTime >= p.until;
        case Routine::WaitKind::RealTime:
            return realTime >= p.until;
        case Routine::WaitKind::Condition:
            return !p.condition || p.condition();
        case Routine::WaitKind::ConditionFalse:
            return !p.condition || !p.condition();
        case Routine::WaitKind::Handle:
            return !p.awaited || p.awaited->finished;
        case Routine::WaitKind::FixedStep:
            return false;
    }
    return false;
}

void RoutineScheduler::resumePass(uint64_t frame, double scaledTime, double realTime, bool fixedPass) {
    ++passDepth_;
    // The count is taken up front, so routines started during this pass are not visited until a
    // later one.
    const size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        Handle h = entries_[i].h;
        if (!h) continue;
        auto state = h.promise().state;
        // A stop requested through a handle takes effect here: the coroutine is destroyed without
        // running again.
        if (state->stopRequested || entries_[i].ownerAlive.expired()) {
            state->finished = true;
            h.destroy();
            entries_[i].h = nullptr;
            continue;
        }
        if (!ready(entries_[i], frame, scaledTime, realTime, fixedPass)) continue;
        running_.push_back(h);
        h.resume();
        running_.pop_back();
        Entry& e = entries_[i];  // the vector may have grown
        e.waitFrame = frame;
        if (h.done() || state->stopRequested) {
            state->finished = true;
            h.destroy();
            e.h = nullptr;
        }
    }
    --passDepth_;
    if (passDepth_ == 0) compact();
}

void RoutineScheduler::resumeFrame(uint64_t frame, double scaledTime, double realTime) {
    resumePass(frame, scaledTime, realTime, false);
}

void RoutineScheduler::resumeFixed(uint64_t frame) {
    // The times can be 0 because a fixed pass compares only the step count.
    resumePass(frame, 0, 0, true);
}

void RoutineScheduler::stopOwner(const Component* owner) {
    for (auto& e : entries_) {
        if (!e.h || e.owner != owner) continue;
        auto state = e.h.promise().state;
        state->stopRequested = true;
        state->finished = true;
        // A routine that is running right now (it deactivated its own object) is destroyed once it
        // suspends; any other is destroyed at once, before its owner goes away.
        if (std::find(running_.begin(), running_.end(), e.h) != running_.end()) continue;
        e.h.destroy();
        e.h = nullptr;
    }
    if (passDepth_ == 0) compact();
}

// Routines now running cannot be destroyed under their own feet, so they are flagged and removed
// by whichever call resumed them, once they suspend.
void RoutineScheduler::stopAll() {
    for (auto& e : entries_) {
        if (!e.h) continue;
        e.h.promise().state->finished = true;
        if (std::find(running_.begin(), running_.end(), e.h) != running_.end()) {
            e.h.promise().state->stopRequested = true;
            continue;
        }
        e.h.destroy();
        e.h = nullptr;
    }
    if (passDepth_ == 0) compact();
}

// Stopped routines that still await removal are left out.
size_t RoutineScheduler::count() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) {
        return e.h && !e.h.promise().state->finished;
    }));
}

// Shifts entries to new indexes, so it may run only while passDepth_ is 0.
void RoutineScheduler::compact() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.h; }),
                   entries_.end());
}

}  // namespace engine
