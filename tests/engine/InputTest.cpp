/*
 * Drives an InputState by hand: events are queued, beginFrame(dt) applies them, and the getters
 * are then read for that frame. Nothing queued shows before the next beginFrame, so each check
 * depends on that order. The last test covers the lookup between keys and their names in both
 * directions.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "engine/core/Input.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

TEST(InputStateTest, DownHeldUpAcrossFrameBoundaries) {
    InputState in;
    in.queueKey(Key::Space, true);
    EXPECT_FALSE(in.getKey(Key::Space)) << "queued events wait for the frame boundary";
    in.beginFrame(1 / 60.f);
    EXPECT_TRUE(in.getKeyDown(Key::Space));
    EXPECT_TRUE(in.getKey(Key::Space));
    in.beginFrame(1 / 60.f);
    EXPECT_FALSE(in.getKeyDown(Key::Space));
    EXPECT_TRUE(in.getKey(Key::Space));
    in.queueKey(Key::Space, false);
    in.beginFrame(1 / 60.f);
    EXPECT_TRUE(in.getKeyUp(Key::Space));
    EXPECT_FALSE(in.getKey(Key::Space));
}

TEST(InputStateTest, AxesRampTowardTheKeysAndSnapOnReversal) {
    InputState in;
    in.queueKey(Key::Right, true);
    in.beginFrame(0.1f);
    // 0.3 after 0.1 s is a ramp of 3 units a second. Five more such frames would add up to 1.8, so
    // the exact 1 expected after the loop also shows that the axis stops at its limit.
    EXPECT_NEAR(in.getAxis("Horizontal"), 0.3f, 1e-5f);
    EXPECT_EQ(in.getAxisRaw("Horizontal"), 1.f);
    for (int i = 0; i < 5; ++i) in.beginFrame(0.1f);
    EXPECT_EQ(in.getAxis("Horizontal"), 1.f);
    in.queueKey(Key::Right, false);
    in.queueKey(Key::A, true);
    in.beginFrame(0.1f);
    EXPECT_NEAR(in.getAxis("Horizontal"), -0.3f, 1e-5f) << "reversing starts from zero";
    in.queueKey(Key::W, true);
    in.beginFrame(1.f);
    EXPECT_EQ(in.getAxis("Vertical"), 1.f);
    EXPECT_EQ(in.getAxis("NoSuchAxis"), 0.f);
}

TEST(InputStateTest, MouseAxesFollowMotionOfTheFrame) {
    InputState in;
    in.queueMouseMotion({10, -20});
    in.beginFrame(0.016f);
    // A motion of (10, -20) reads as (1, 2): scaled by 0.1, with the sign of y turned over.
    EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), 1.f);
    EXPECT_FLOAT_EQ(in.getAxis("Mouse Y"), 2.f);
    in.beginFrame(0.016f);
    EXPECT_EQ(in.getAxis("Mouse X"), 0.f);
}

TEST(KeyNamesTest, NamesRoundTripAndUnknownIsNone) {
    for (auto k : {Key::A, Key::Tab, Key::Up, Key::Space, Key::LeftShift, Key::Escape, Key::F5, Key::Num7})
        EXPECT_EQ(keyFromName(keyName(k)), k) << keyName(k);
    EXPECT_EQ(keyFromName("tab"), Key::Tab);
    EXPECT_EQ(keyFromName("NotAKey"), Key::None);
}

}  // namespace
