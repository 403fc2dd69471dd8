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
    EXPECT_FALSE(r.options->reusePort);
    EXPECT_EQ(r.options->metricsPort, -1);
}

TEST(Options, RefusesBadInputWithAReason) {
    const std::vector<std::vector<std::string>> bad = {{"--listen", "nohost"},
                                                       {"--listen", "h:70000"},
                                                       {"--threads", "-1"},
                                                       {"--threads", "4x"},
                                                       {"--argon2", "fast"},
                                                       {"--argon2", "1"},
                                                       {"--game-folder", "a/b"},
                                                       {"--bogus", "1"},
                                                       {"--db"},
                                                       {"stray"},
                                                       {"--tls-cert", "c.pem"},
                                                       {"--max-body", "-1"},
                                                       {"--metrics-listen", "9100"},
                                                       {"--max-connections-per-address", "0"},
                                                       {"--room-creates-per-minute", "0"},
                                                       {"--remote-config", "novalue"},
                                                       {"--remote-config", "=1"},
                                                       {"--remote-config", "a b=1"},
                                                       {"--remote-config", "k=v&x=1"},
                                                       {"--remote-config", "k=why?"},
                                                       {"--remote-config", "k=1", "--remote-config", "k=2"},

                                                       {"--rooms", "http://127.0.0.1:6379"},
                                                       {"--rooms", ""}};
    for (const auto& args : bad) {
        auto r = parseOptions(args, {});
        EXPECT_FALSE(r.options) << args[0];
        EXPECT_FALSE(r.error.empty()) << args[0];
    }
    auto badEnv = parseOptions({}, {{"OPENCITY_THREADS", "many"}});
    EXPECT_FALSE(badEnv.options);
    EXPECT_NE(badEnv.error.find("OPENCITY_THREADS"), std::string::npos) << badEnv.error;
}

TEST(Options, RemoteConfigEntriesReplaceTheDefault) {
    auto none = parseOptions({}, {});
    ASSERT_TRUE(none.options) << none.error;
    EXPECT_EQ(none.options->remoteConfig, (std::vector<std::string>{"config_version=1"}));
    auto r = parseOptions(
        {"--remote-config", "config_version=2", "--remote-config=motd=Drive safe, have fun"}, {});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->remoteConfig,
              (std::vector<std::string>{"config_version=2", "motd=Drive safe, have fun"}));
}

// The game refuses a whole remote configuration it cannot read, so the server refuses to start with one.
TEST(Options, RemoteConfigIsOneTheGameReads) {
    auto entries = [](size_t n, size_t valueBytes) {
        std::vector<std::string> args;
        for (size_t i = 0; i < n; ++i) {
            args.push_back("--remote-config");
            args.push_back("k" + std::to_string(i) + "=" + std::string(valueBytes, 'v'));
        }
        return args;
    };
    EXPECT_TRUE(parseOptions(entries(64, 10), {}).options);
    auto tooMany = parseOptions(entries(65, 10), {});
    EXPECT_FALSE(tooMany.options);
    EXPECT_NE(tooMany.error.find("65 entries"), std::string::npos) << tooMany.error;
    auto tooLong = parseOptions(entries(30, 200), {});
    EXPECT_FALSE(tooLong.options);
    EXPECT_NE(tooLong.error.find("bytes in all"), std::string::npos) << tooLong.error;
    auto twice =
        parseOptions({"--remote-config", "motd=a", "--remote-config", "x=1", "--remote-config=motd=b"}, {});
    EXPECT_FALSE(twice.options);
    EXPECT_NE(twice.error.find("key motd given twice"), std::string::npos) << twice.error;
}

TEST(Options, TheSharedBackEndsAreUris) {
    auto r = parseOptions({"--db", "postgresql://game@db.internal/opencity"},
                          {{"OPENCITY_ROOMS", "redis://:pw@cache.internal:6380/2"}});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->dbPath, "postgresql://game@db.internal/opencity");
    EXPECT_EQ(r.options->roomsUri, "redis://:pw@cache.internal:6380/2");
    EXPECT_EQ(parseOptions({}, {}).options->roomsUri, "");  // rooms in memory unless asked
}

TEST(Options, AFlagMakesItsVariableIrrelevant) {
    auto r = parseOptions({"--threads", "4"}, {{"OPENCITY_THREADS", "many"}, {"OPENCITY_MAX_ROOMS", "7"}});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->threads, 4);
    EXPECT_EQ(r.options->maxRooms, 7);
}

TEST(Options, ListenTakesIpv4NamesAndBracketedIpv6) {
    const std::vector<std::tuple<std::string, bool, std::string, int>> cases = {
        {"127.0.0.1:0", true, "127.0.0.1", 0},
        {"[::1]:0", true, "::1", 0},
        {"[::]:8080", true, "::", 8080},
        {"localhost:80", true, "localhost", 80},
        {"::1:0", false, "", 0},
        {"[::1]", false, "", 0},
        {"[]:0", false, "", 0},
        {"[::1:0", false, "", 0},
        {"h:", false, "", 0},
        {"h:-1", false, "", 0}};
    for (const auto& [text, ok, host, port] : cases) {
        auto r = parseOptions({"--listen", text}, {});
        EXPECT_EQ(r.options.has_value(), ok) << text << ": " << r.error;
        if (!r.options) continue;
        EXPECT_EQ(r.options->host, host) << text;
        EXPECT_EQ(r.options->port, port) << text;
    }
}

TEST(Options, EveryFlagTakesItsTypedValue) {
    auto r = parseOptions({"--game-folder",
                           "cars",
                           "--db",
                           "a.db",
                           "--report-period-ms",
                           "500",
                           "--ticks-per-report",
                           "10",
                           "--buffering-mult",
                           "3",
                           "--room-capacity",
                           "8",
                           "--max-rooms",
                           "9",
                           "--player-timeout-s",
                           "12",
                           "--room-keep-s",
                           "30",
                           "--threads",
                           "3",
                           "--login-wait-ms",
                           "1500",
                           "--hash-queue-per-address",
                           "5",
                           "--max-header-bytes",
                           "4096",
                           "--max-connections",
                           "500",
                           "--max-connections-per-address",
                           "20",
                           "--header-timeout-s",
                           "2",
                           "--body-timeout-s",
                           "3",
                           "--reuse-port",
                           "--room-creates-per-minute",
                           "4",
                           "--accounts-per-address-hour",
                           "6",
                           "--reads-per-second",
                           "8",
                           "--metrics-listen",
                           "127.0.0.1:9100",
                           "--hash-threads",
                           "2",
                           "--max-body",
                           "1024",
                           "--keep-alive-s",
                           "4",
                           "--keep-alive-max",
                           "50",
                           "--write-timeout-s",
                           "7",
                           "--auth-fail-limit",
                           "5",
                           "--auth-fail-window-s",
                           "90",
                           "--real-ip-header",
                           "X-Real-IP",
                           "--tls-cert",
                           "c.pem",
                           "--tls-key",
                           "k.pem"},
                          {});
    ASSERT_TRUE(r.options) << r.error;
    const Options& o = *r.options;
    EXPECT_EQ(o.gameFolder, "cars");
    EXPECT_EQ(o.dbPath, "a.db");
    EXPECT_EQ(o.reportPeriodMs, 500);
    EXPECT_EQ(o.ticksPerReport, 10);
    EXPECT_EQ(o.bufferingMult, 3);
    EXPECT_EQ(o.roomCapacity, 8);
    EXPECT_EQ(o.maxRooms, 9);
    EXPECT_EQ(o.playerTimeout, std::chrono::seconds(12));
    EXPECT_EQ(o.roomKeep, std::chrono::seconds(30));
    EXPECT_EQ(o.threads, 3);
    EXPECT_EQ(o.loginWait, std::chrono::milliseconds(1500));
    EXPECT_EQ(o.hashQueuePerAddress, 5);
    EXPECT_EQ(o.maxHeaderBytes, 4096u);
    EXPECT_EQ(o.maxConnections, 500);
    EXPECT_EQ(o.maxConnectionsPerAddress, 20);
    EXPECT_EQ(o.headerTimeoutS, 2);
    EXPECT_EQ(o.bodyTimeoutS, 3);
    EXPECT_TRUE(o.reusePort);
    EXPECT_EQ(o.roomCreatesPerMinute, 4);
    EXPECT_EQ(o.accountsPerAddressHour, 6);
    EXPECT_EQ(o.readsPerSecond, 8);
    EXPECT_EQ(o.metricsHost, "127.0.0.1");
    EXPECT_EQ(o.metricsPort, 9100);
    EXPECT_EQ(o.hashThreads, 2);
    EXPECT_EQ(o.maxBody, 1024u);
    EXPECT_EQ(o.keepAliveS, 4);
    EXPECT_EQ(o.keepAliveMax, 50);
    EXPECT_EQ(o.writeTimeoutS, 7);
    EXPECT_EQ(o.authFailLimit, 5);
    EXPECT_EQ(o.authFailWindow, std::chrono::seconds(90));
    EXPECT_EQ(o.realIpHeader, "X-Real-IP");
    EXPECT_EQ(o.tlsCert, "c.pem");
    EXPECT_EQ(o.tlsKey, "k.pem");
}

TEST(Options, HelpListsEveryStableFlag) {
    EXPECT_TRUE(parseOptions({"--help"}, {}).help);
    std::string help = helpText();
    for (const char* flag : {"--listen", "--game-folder", "--db", "--report-period-ms", "--ticks-per-report",
                             "--buffering-mult", "--room-capacity", "--player-timeout-s", "--room-keep-s",
                             "--threads", "--max-body", "--argon2", "--rooms"})
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

}  // namespace
}  // namespace server
