#include <gtest/gtest.h>

#include "tools/loadtest/src/Options.h"
#include "tools/loadtest/src/Stats.h"

namespace loadtest {
namespace {

TEST(LatencyStats, NearestRankPercentilesAcrossMerges) {
    const Clock::time_point t0{};
    LatencyStats a, b;
    for (int ms = 1; ms <= 50; ++ms) a.add(t0, t0 + std::chrono::milliseconds(ms));
    for (int ms = 51; ms <= 100; ++ms)
        b.add(t0 + std::chrono::seconds(1), t0 + std::chrono::seconds(1) + std::chrono::milliseconds(ms));
    EXPECT_DOUBLE_EQ(a.percentileMs(0.5), 25.0);
    a.merge(b);
    EXPECT_EQ(a.count(), 100u);
    EXPECT_DOUBLE_EQ(a.percentileMs(0.5), 50.0);
    EXPECT_DOUBLE_EQ(a.percentileMs(0.99), 99.0);
    EXPECT_DOUBLE_EQ(a.maxMs(), 100.0);
    EXPECT_DOUBLE_EQ(a.percentileMs(0.0), 1.0);
    EXPECT_NEAR(a.perSecond(), 100.0 / 1.1, 1e-9);  // first send at 0, last answer at 1.1 s
    EXPECT_DOUBLE_EQ(LatencyStats().percentileMs(0.5), 0.0);
}

std::optional<Options> parse(std::vector<std::string> args) {
    return parseOptions(args);
}

TEST(Options, DefaultsFollowTheMode) {
    const auto paced = parse({"--players", "1000"});
    ASSERT_TRUE(paced);
    EXPECT_EQ(paced->rooms, 40);
    EXPECT_EQ(paced->connections, 16);
    const auto flat = parse({"--mode", "flat", "--connections", "1", "--threads", "4"});
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->threads, 1);  // never more threads than connections
}

TEST(Options, RefusesWhatWouldLeaveLoopbackOrIsOutOfRange) {
    const std::vector<std::vector<std::string>> bad = {
        {"--host", "10.0.0.1"},
        {"--host", "example.org"},
        {"--port", "0"},
        {"--players", "-3"},
        {"--duration-s", "9999"},
        {"--mode", "wild"},
        {"--bogus", "1"},
        {"--port"},
        {"--mode", "login"},
        {"--static-path", "x"},
        {"--game-folder", "a/b"},
        {"--players", "12abc"},
        {"--duration-s", "nan"},
        {"--room-change-chance", "nan"},
        {"--ramp-s", "nan"},
        {"--seed", "-1"},
        {"--max-requests", "-5"},
        {"--timeout-ms", "1e9"},
        {"--steady-after-s", "nan"},
        {"--steady-after-s", "-1"},
    };
    for (const auto& args : bad)
        EXPECT_FALSE(parse(args)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    for (const auto& [flag, value] :
         {std::pair{"--attack", "nuke"}, {"--attackers", "0"}, {"--attack-from", "10.0.0.2"}})
        EXPECT_FALSE(parse({flag, value})) << flag << " " << value;
    EXPECT_TRUE(parse({"--host", "localhost"}));
    const auto typed = parse({"--mode", "static", "--duration-s", "0.5", "--seed", "18446744073709551615",
                              "--room-change-chance", "1", "--max-requests", "7", "--steady-after-s", "30"});
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->mode, Mode::Static);
    EXPECT_DOUBLE_EQ(typed->durationS, 0.5);
    EXPECT_EQ(typed->seed, UINT64_MAX);
    EXPECT_EQ(typed->maxRequests, 7u);
    EXPECT_DOUBLE_EQ(typed->steadyAfterS, 30.0);
    const auto hostile =
        parse({"--attack", "room-flood", "--attackers", "300", "--attack-from", "127.0.0.9"});
    ASSERT_TRUE(hostile);
    EXPECT_EQ(hostile->attack, AttackKind::RoomFlood);
    EXPECT_EQ(hostile->attackers, 300);
    EXPECT_EQ(hostile->attackFrom, "127.0.0.9");
    EXPECT_EQ(parse({})->attack, AttackKind::None);
}

TEST(Options, HelpListsEveryOption) {
    const std::string help = usage();
    for (const char* opt :
         {"--mode",        "--host",           "--port",        "--game-folder", "--players",
          "--rooms",       "--connections",    "--threads",     "--duration-s",  "--max-requests",
          "--ramp-s",      "--steady-after-s", "--timeout-ms",  "--seed",        "--room-change-chance",
          "--static-path", "--accounts-out",   "--accounts-in", "--dump-answer", "--help"})
        EXPECT_NE(help.find(opt), std::string::npos) << opt;
}

}  // namespace
}  // namespace loadtest
