#pragma once
#include <concepts>
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

class Component;

// Awaitables a routine can `co_await`.
struct NextFrame {};  // resume in the next frame, after the frame update
struct WaitSeconds {
    double seconds;
};  // scaled game time; a time scale of 0 holds it forever
struct WaitRealSeconds {
    double seconds;
};  // real time, runs through pauses
struct WaitUntil {
    std::function<bool()> condition;
};  // checked once per frame after the update
struct WaitWhile {
    std::function<bool()> condition;
};
struct WaitFixedStep {};  // resume after the next physics step

// Shared between a running routine and the handles given out for it.
struct RoutineState {
    bool finished = false;
    bool stopRequested = false;
};

// A handle that can stop its routine and tell whether it has finished; awaiting it waits for the end.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
    void stop() const;
    bool running() const { return state_ && !state_->finished; }
    bool finished() const { return !state_ || state_->finished; }
    const std::shared_ptr<RoutineState>& state() const { return state_; }

private:
    std::shared_ptr<RoutineState> state_;
};

// The return type of a routine coroutine. Start it with `Component::startRoutine`, which runs it at
// once up to its first wait; the scheduler resumes it on the main thread from a flat queue (no chains of
// symmetric transfer, which overflow g++'s stack at low optimisation).
class Routine {
public:
    enum class WaitKind { None, Frame, ScaledTime, RealTime, Condition, ConditionFalse, Handle, FixedStep };

    struct promise_type {
        WaitKind kind = WaitKind::None;
        double until = 0;
        std::function<bool()> condition;
        std::shared_ptr<RoutineState> awaited;
        std::shared_ptr<RoutineState> state = std::make_shared<RoutineState>();

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        std::suspend_always await_transform(NextFrame);
        std::suspend_always await_transform(WaitSeconds w);
        std::suspend_always await_transform(WaitRealSeconds w);
        std::suspend_always await_transform(WaitUntil w);
        std::suspend_always await_transform(WaitWhile w);
        std::suspend_always await_transform(WaitFixedStep);
        std::suspend_always await_transform(const RoutineHandle& h);
        std::suspend_always await_transform(RoutineHandle&& h) {
            return await_transform(static_cast<const RoutineHandle&>(h));
        }
        // A routine awaiting another routine object starts it (owned by the same component) and waits.
        std::suspend_always await_transform(Routine&& nested);
        // Any operation that finishes on the main thread (an HTTP answer): the routine waits until its
        // completion state is finished and `co_await` gives its result. The scheduler only reads the
        // state, so an operation that completes after the routine is gone resumes nothing.
        template <class Op>
        requires requires(const Op& op) {
            { op.completion() } -> std::convertible_to<std::shared_ptr<RoutineState>>;
            op.result();
        }
        auto await_transform(Op op) {
            kind = WaitKind::Handle;
            awaited = op.completion();
            struct Awaiter {
                Op op;
                bool await_ready() const noexcept { return false; }
                void await_suspend(std::coroutine_handle<>) const noexcept {}
                decltype(auto) await_resume() { return op.result(); }
            };
            return Awaiter{std::move(op)};
        }

        Component* owner = nullptr;
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }
    std::coroutine_handle<promise_type> release() { return std::exchange(h_, {}); }
    explicit operator bool() const { return static_cast<bool>(h_); }

private:
    explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
    std::coroutine_handle<promise_type> h_;
};

}  // namespace engine
