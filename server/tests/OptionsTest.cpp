#include "server/core/Options.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(Options, FlagsOverrideEnvironmentAndDefaultsStand) {
    auto r = parseOptions({"--listen", "127.0.0.1:0", "--room-capacity=4", "--argon2", "min"},
                          {{"OPENCITY_ROOM_CAPACITY", "9"}, {"OPENCITY_GAME_FOLDER", "cars"}});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->host, "127.0.0.1");
    EXPECT_EQ(r.options->port, 0);
    EXPECT_EQ(r.options->roomCapacity, 4);
    EXPECT_EQ(r.options->gameFolder, "cars");
    EXPECT_EQ(r.options->argon2, Argon2Cost::Min);
    EXPECT_EQ(r.options->reportPeriodMs, 2000);
    EXPECT_EQ(r.options->playerTimeout, std::chrono::seconds(10));
}

TEST(Options, RefusesBadInputWithAReason) {
    const std::vector<std::vector<std::string>> bad = {{"--listen", "nohost"},
                                                       {"--listen", "h:70000"},
                                                       {"--threads", "0"},
                                                       {"--threads", "4x"},
                                                       {"--argon2", "fast"},
                                                       {"--game-folder", "a/b"},
                                                       {"--bogus", "1"},
                                                       {"--db"},
                                                       {"stray"},
                                                       {"--tls-cert", "c.pem"},
                                                       {"--max-body", "-1"}};
    for (const auto& args : bad) {
        auto r = parseOptions(args, {});
        EXPECT_FALSE(r.options) << args[0];
        EXPECT_FALSE(r.error.empty()) << args[0];
    }
    EXPECT_FALSE(parseOptions({}, {{"OPENCITY_THREADS", "many"}}).options);
}

TEST(Options, HelpListsEveryStableFlag) {
    EXPECT_TRUE(parseOptions({"--help"}, {}).help);
    std::string help = helpText();
    for (const char* flag :
         {"--listen", "--game-folder", "--db", "--report-period-ms", "--ticks-per-report", "--buffering-mult",
          "--room-capacity", "--player-timeout-s", "--room-keep-s", "--threads", "--max-body", "--argon2"})
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

}  // namespace
}  // namespace server
