/*
 * Starts coroutines on a component and checks when each kind of wait resumes them and what ends
 * them early. The coroutines report through references to a test's local variables, such as frame
 * numbers, finish times and counters. A test starts one, moves the world on through the harness,
 * then reads those variables, so they have to live until the last frame has been run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

struct Host : Component {};

class RoutineTest : public ::testing::Test {
protected:
    testing_support::Harness h;
    // Declared after h because members are initialised in order, and the object can only be
    // created once the harness's world exists.
    Host* host = GameObject::create("host")->addComponent<Host>();
};

// Records n + 1 frame numbers: one before each of the n waits and one after the last. Started in
// frame 1 with n = 3 it gives 1, 2, 3, 4.
Routine countFrames(std::vector<uint64_t>& frames, int n) {
    for (int i = 0; i < n; ++i) {
        frames.push_back(Time::frameCount());
        co_await NextFrame{};
    }
    frames.push_back(Time::frameCount());
}

TEST_F(RoutineTest, NextFrameResumesOncePerFrame) {
    std::vector<uint64_t> frames;
    h.frames(1);
    host->startRoutine(countFrames(frames, 3));
    EXPECT_EQ(frames, (std::vector<uint64_t>{1})) << "runs at once up to its first wait";
    // Two frames more than the three waits need, so a resume after the end would show up as an
    // extra entry.
    h.frames(5);
    EXPECT_EQ(frames, (std::vector<uint64_t>{1, 2, 3, 4}));
}

// Stamps its end in unscaled time, so a scaled wait can be measured in real seconds. If the wait
// never ends, doneAt keeps the caller's value.
Routine waitScaled(double seconds, double& doneAt) {
    co_await WaitSeconds{seconds};
    doneAt = Time::unscaledTime();
}
Routine waitReal(double seconds, double& doneAt) {
    co_await WaitRealSeconds{seconds};
    doneAt = Time::unscaledTime();
}

struct ScaleCase {
    float timeScale;
    double scaledDoneAfter;  // real seconds until a 1 s scaled wait ends; < 0 = never within the run
};

class RoutineTimeScaleTest : public RoutineTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(RoutineTimeScaleTest, ScaledWaitsFollowTheTimeScaleRealWaitsDoNot) {
    const auto c = GetParam();
    Time::setTimeScale(c.timeScale);
    double scaledDone = -1, realDone = -1;
    host->startRoutine(waitScaled(1.0, scaledDone));
    host->startRoutine(waitReal(1.0, realDone));
    // Five seconds cover the slowest wait that ends: 1 / 0.3 is about 3.33 s.
    h.seconds(5.0, 0.01f);
    EXPECT_NEAR(realDone, 1.0, 0.011);
    if (c.scaledDoneAfter < 0)
        EXPECT_LT(scaledDone, 0) << "a time scale of 0 holds scaled waits";
    else
        EXPECT_NEAR(scaledDone, c.scaledDoneAfter, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Scales, RoutineTimeScaleTest,
                         ::testing::Values(ScaleCase{1.f, 1.0}, ScaleCase{0.3f, 1.0 / 0.3},
                                           ScaleCase{0.f, -1}));

TEST_F(RoutineTest, TimeScaleZeroStopsPhysicsSteps) {
    struct Counter : Component {
        int steps = 0;
        void fixedUpdate() override { ++steps; }
    };
    auto* c = host->gameObject().addComponent<Counter>();
    // Rounded because a float step need not divide one second exactly, and a plain cast could lose
    // a step.
    const int perSecond = static_cast<int>(std::lround(1.0 / Time::fixedDeltaTime()));
    h.seconds(1.0);
    EXPECT_EQ(c->steps, perSecond);
    Time::setTimeScale(0.f);
    h.seconds(1.0);
    EXPECT_EQ(c->steps, perSecond);
    Time::setTimeScale(0.3f);
    h.seconds(1.0);
    // Scaled time adds up to 1 + 0 + 0.3 s. One step of slack allows for a step that falls on the
    // boundary.
    EXPECT_NEAR(c->steps, perSecond * 1.3, 1);
}

Routine waitFlag(const bool& flag, int& resumed) {
    // The predicate reads the caller's variable by reference; a copy would stay false for good.
    co_await WaitUntil{[&] { return flag; }};
    ++resumed;
}

TEST_F(RoutineTest, WaitUntilChecksEveryFrame) {
    bool flag = false;
    int resumed = 0;
    host->startRoutine(waitFlag(flag, resumed));
    h.frames(3);
    EXPECT_EQ(resumed, 0);
    flag = true;
    h.frames(1);
    EXPECT_EQ(resumed, 1);
}

Routine forever(int& ticks) {
    for (;;) {
        ++ticks;
        co_await NextFrame{};
    }
}

TEST_F(RoutineTest, HandleStopsARoutine) {
    int ticks = 0;
    auto handle = host->startRoutine(forever(ticks));
    h.frames(2);
    EXPECT_TRUE(handle.running());
    handle.stop();
    const int at = ticks;
    h.frames(3);
    EXPECT_EQ(ticks, at);
    EXPECT_FALSE(handle.running());
}

TEST_F(RoutineTest, RoutineEndsWithItsOwner) {
    int ticks = 0;
    auto handle = host->startRoutine(forever(ticks));
    h.frames(1);
    Object::destroy(&host->gameObject());
    h.frames(1);
    // Sampled one frame after the destroy, so the routine need not stop inside the destroy call
    // itself.
    const int at = ticks;
    h.frames(3);
    EXPECT_EQ(ticks, at);
    EXPECT_TRUE(handle.finished());
    EXPECT_EQ(h->routines().count(), 0u);
}

TEST_F(RoutineTest, DeactivatingTheObjectStopsItsRoutines) {
    int ticks = 0;
    host->startRoutine(forever(ticks));
    host->gameObject().setActive(false);
    // Sampled with no frame in between: deactivation has to prevent even the next resume.
    const int at = ticks;
    h.frames(3);
    EXPECT_EQ(ticks, at);
    host->gameObject().setActive(true);
    EXPECT_FALSE(host->startRoutine(forever(ticks)).finished());
}

Routine child(std::vector<int>& order) {
    order.push_back(1);
    co_await NextFrame{};
    order.push_back(2);
}
Routine parent(std::vector<int>& order) {
    order.push_back(0);
    // The child runs at once up to its own first wait, so 0 and 1 are both recorded before a frame
    // passes.
    co_await child(order);
    order.push_back(3);
}

TEST_F(RoutineTest, AwaitingANestedRoutineWaitsForItsEnd) {
    std::vector<int> order;
    host->startRoutine(parent(order));
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    h.frames(3);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

Routine selfDestroying(Host* host, int& after) {
    co_await NextFrame{};
    host->gameObject().setActive(false);  // stops this very routine; it must not resume
    // The body keeps running after the deactivation until it suspends here, by which time it is
    // already stopped.
    co_await NextFrame{};
    ++after;
}

TEST_F(RoutineTest, ARoutineThatStopsItselfIsSafe) {
    int after = 0;
    host->startRoutine(selfDestroying(host, after));
    h.frames(4);
    EXPECT_EQ(after, 0);
}

}  // namespace
