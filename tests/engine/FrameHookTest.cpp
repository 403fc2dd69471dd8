/*
 * Checks where a world's frame hooks run within a frame and how the token from addFrameHook
 * governs their life. A hook follows its token when that is moved and ends when it is reset, even
 * in the middle of a frame's walk over the hooks.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "tests/support/Harness.h"

namespace {

std::vector<std::string> calls;

class Recorder : public engine::Component {
public:
    void start() override { startRoutine(loop()); }
    void update() override { calls.push_back("update"); }
    void lateUpdate() override { calls.push_back("late"); }
    engine::Routine loop() {
        // Yields before it records, so an entry appears when the routine is resumed, not when
        // start launches it.
        for (;;) {
            co_await engine::NextFrame{};
            calls.push_back("routine");
        }
    }
};

TEST(FrameHookTest, RunsAfterUpdateBeforeRoutines) {
    testing_support::Harness h;
    h->createObject("r")->addComponent<Recorder>();
    // Gets start and the routine's launch out of the way, so the frame compared below is an
    // ordinary one.
    h.frames(1);
    auto token = h->addFrameHook([] { calls.push_back("hook"); });
    calls.clear();
    h.frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"update", "hook", "routine", "late"}));
}

TEST(FrameHookTest, TokenControlsTheHook) {
    testing_support::Harness h;
    int a = 0, b = 0;
    std::optional<engine::FrameHookToken> second;
    auto first = h->addFrameHook([&] {
        ++a;
        second.reset();  // removing a later hook while the list is walked
    });
    // Registered second, so the first hook removes it before its turn in the very first frame and
    // b stays 0.
    second = h->addFrameHook([&] { ++b; });
    h.frames(3);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 0);

    engine::FrameHookToken moved = std::move(first);
    h.frames(1);
    EXPECT_EQ(a, 4);  // still registered through the moved-to token
    moved.reset();
    h.frames(2);
    EXPECT_EQ(a, 4);
}

TEST(FrameHookTest, TokenMayOutliveItsWorld) {
    engine::FrameHookToken token;
    int n = 0;
    {
        testing_support::Harness h;
        token = h->addFrameHook([&] { ++n; });
        h.frames(2);
    }
    EXPECT_EQ(n, 2);
    token.reset();  // the world is gone: nothing to unregister from
}

}  // namespace
