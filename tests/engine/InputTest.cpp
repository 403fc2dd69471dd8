#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "engine/app/AppOptions.h"
#include "engine/app/InputRecording.h"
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

TEST(InputReplayTest, ParsesGoodLinesAndLogsBadOnes) {
    testing_support::Harness h;
    std::istringstream src(
        "3 Tab down\n4 Left Shift down\n# comment\n\nfive Tab up\n6 Tab sideways\n7 Nope down\n9 Tab up\n");
    InputReplay replay;
    EXPECT_FALSE(replay.parse(src, "rec"));
    EXPECT_EQ(replay.eventCount(), 3u);
    EXPECT_TRUE(h.loggedError("rec:5"));
    EXPECT_TRUE(h.loggedError("rec:6"));
    EXPECT_TRUE(h.loggedError("rec:7"));
    InputState in;
    replay.feed(4, in);
    in.beginFrame(0.016f);
    EXPECT_TRUE(in.getKeyDown(Key::LeftShift));
}

TEST(InputReplayTest, RecordThenReplayGivesTheSameKeysAtTheSameFrames) {
    testing_support::Harness h;
    const auto file = std::filesystem::temp_directory_path() / ("rec-" + std::to_string(::getpid()) + ".txt");
    {
        InputRecorder rec;
        ASSERT_TRUE(rec.open(file));
        rec.record(2, {{Key::Up, true}});
        rec.record(5, {{Key::Up, false}, {Key::Space, true}});
    }
    InputReplay replay;
    ASSERT_TRUE(replay.load(file));
    std::filesystem::remove(file);
    std::vector<std::string> seen;
    for (uint64_t f = 1; f <= 6; ++f) {
        InputState in;
        replay.feed(f, in);
        for (const auto& e : in.pendingKeys())
            seen.push_back(std::to_string(f) + " " + std::string(keyName(e.key)) +
                           (e.down ? " down" : " up"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"2 Up down", "5 Up up", "5 Space down"}));
}

struct OptCase {
    std::vector<std::string> args;
    std::string errorContains;  // empty: must parse
};
class AppOptionsTest : public ::testing::TestWithParam<OptCase> {};

TEST_P(AppOptionsTest, ParsesOrExplains) {
    const auto o = AppOptions::parse(GetParam().args);
    if (GetParam().errorContains.empty())
        EXPECT_EQ(o.error, "");
    else
        EXPECT_NE(o.error.find(GetParam().errorContains), std::string::npos) << o.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppOptionsTest,
    ::testing::Values(OptCase{{"--headless", "--frames", "30"}, ""}, OptCase{{"--frames"}, "needs a value"},
                      OptCase{{"--frames", "-3"}, "whole number"}, OptCase{{"--seconds", "abc"}, "number"},
                      OptCase{{"--dt", "0"}, "(0, 1]"}, OptCase{{"--set-pref", "Money"}, "KEY=TYPE:VALUE"},
                      OptCase{{"--set-pref", "Money=int:12x"}, "32-bit"},
                      OptCase{{"--set-pref", "Money=int:99999999999"}, "32-bit"},
                      OptCase{{"--set-pref", "Name=string:a=b:c"}, ""},
                      OptCase{{"--bogus"}, "unknown option"}));

TEST(AppOptionsValues, SetPrefSplitsAtTheTypedEquals) {
    const auto o =
        AppOptions::parse({"--set-pref", "Record/ 3=int:42", "--set-pref", "MyNick=string:a=int:b"});
    ASSERT_EQ(o.setPrefs.size(), 2u);
    EXPECT_EQ(o.setPrefs[0].key, "Record/ 3");
    EXPECT_EQ(o.setPrefs[0].value, "42");
    EXPECT_EQ(o.setPrefs[1].key, "MyNick");
    EXPECT_EQ(o.setPrefs[1].type, AppOptions::PrefAssignment::Type::String);
    EXPECT_EQ(o.setPrefs[1].value, "a=int:b");
}

}  // namespace
