/*
 * Feeds command lines to AppOptions::parse and checks what comes back: an error text, notes about
 * clamped values, or the stored options. A large table covers which arguments are accepted and
 * which words an error must contain. The remaining tests look at single values: limits, typed
 * preferences, defaults and the help text. Input that cannot be used sets the error, while a
 * number that is merely out of range is pulled to its limit and leaves a note.
 */
#include <gtest/gtest.h>

#include "engine/app/AppOptions.h"

using namespace engine;

namespace {

// One command line and the outcome expected of it.
struct OptCase {
    std::vector<std::string> args;
    std::string errorContains;  // empty: must parse
};
// GoogleTest finds this function by its name and argument type, so it has to stay in the namespace
// of OptCase. A failing case then shows its arguments instead of raw bytes.
void PrintTo(const OptCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << a << ' ';
}
class AppOptionsTest : public ::testing::TestWithParam<OptCase> {};

TEST_P(AppOptionsTest, ParsesOrExplains) {
    const auto o = AppOptions::parse(GetParam().args);
    // An empty string is found in any text, so a case that must parse needs this branch of its
    // own; the search below would pass whatever the error said.
    if (GetParam().errorContains.empty())
        EXPECT_EQ(o.error, "");
    else
        EXPECT_NE(o.error.find(GetParam().errorContains), std::string::npos) << o.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppOptionsTest,
    ::testing::Values(
        OptCase{{"--headless", "--frames", "30"}, ""}, OptCase{{"--frames"}, "--frames"},
        OptCase{{"--frames", "-3"}, "whole number"}, OptCase{{"--seed", "-1"}, "whole number"},
        OptCase{{"--frames", "abc"}, "--frames"}, OptCase{{"--seconds", "abc"}, "--seconds"},
        OptCase{{"--seconds", "inf"}, "finite"}, OptCase{{"--seconds", "nan"}, "finite"},
        OptCase{{"--seconds", "-1"}, ">= 0"}, OptCase{{"--dt", "0"}, "> 0"}, OptCase{{"--dt", "-0.1"}, "> 0"},
        OptCase{{"--dt", "nan"}, "finite"}, OptCase{{"--dt", "1e-40"}, ""}, OptCase{{"--width", "0"}, "> 0"},
        OptCase{{"--width", "-5"}, "> 0"}, OptCase{{"--set-pref", "Money"}, "KEY=TYPE:VALUE"},
        OptCase{{"--set-pref", "=int:3"}, "KEY=TYPE:VALUE"},
        OptCase{{"--set-pref", "Money=int:12x"}, "32-bit"},
        OptCase{{"--set-pref", "Money=int:99999999999"}, "32-bit"},
        OptCase{{"--set-pref", "F=float:1e39"}, "float range"},
        OptCase{{"--set-pref", "F=float:-1e39"}, "float range"},
        OptCase{{"--set-pref", "F=float:1e-40"}, "too small"},
        OptCase{{"--set-pref", "F=float:inf"}, "float range"},
        OptCase{{"--set-pref", "F=float:nan"}, "float range"},
        OptCase{{"--set-pref", "F=float:"}, "not a number"},
        OptCase{{"--set-pref", "F=float:3.5e38"}, "float range"},
        OptCase{{"--set-pref", "F=float:-3.4e38"}, ""}, OptCase{{"--set-pref", "F=float:0"}, ""},
        OptCase{{"--set-pref", "Name=string:a=b:c"}, ""},
        OptCase{{"--screenshot", "a.png", "--headless"}, "--headless"}, OptCase{{"--realtime"}, "headless"},
        OptCase{{"--headless", "--realtime", "--frames", "3"}, ""}, OptCase{{"--scene", ""}, "scene name"},
        OptCase{{"--record", ""}, "file name"}, OptCase{{"--server", "https://games.example/oc/"}, ""},
        OptCase{{"--server", "http://127.0.0.1:8080"}, ""}, OptCase{{"--server", "http://localhost/oc"}, ""},
        OptCase{{"--server", "http://[::1]:9000/"}, ""},
        OptCase{{"--server", "http://games.example:8080"}, "--allow-insecure-http"},
        OptCase{{"--server", "http://127.0.0.1.example"}, "--allow-insecure-http"},
        OptCase{{"--server", "http://games.example:8080", "--allow-insecure-http"}, ""},
        OptCase{{"--server", "ftp://host"}, "http"}, OptCase{{"--server", "https://"}, "host"},
        OptCase{{"--server", "https://u:p@host"}, "host"}, OptCase{{"--server", "https://host/a?b"}, "query"},
        OptCase{{"--net-trace", "t.log"}, ""}, OptCase{{"--bogus"}, "--bogus"}, OptCase{{"stray"}, "stray"},
        OptCase{{"--stats", "run.json"}, ""}, OptCase{{"--stats", ""}, "file name"},
        OptCase{{"--traffic", "0"}, ""}, OptCase{{"--traffic", "50"}, ""},
        OptCase{{"--traffic", "-1"}, "--traffic"}, OptCase{{"--traffic", "many"}, "--traffic"},
        OptCase{{"--threads", "4"}, ""}, OptCase{{"--threads", "0"}, "--threads"},
        OptCase{{"--threads", "two"}, "--threads"}));

// Too large a cap is lowered to the limit and reported in a note, and the line still parses. The
// options beside it are stored as usual.
TEST(AppOptionsValues, TrafficCapIsClampedAndStatsKeepTheirFile) {
    const auto o = AppOptions::parse({"--traffic", "100000", "--stats", "/tmp/run.json"});
    ASSERT_TRUE(o.error.empty()) << o.error;
    EXPECT_EQ(o.traffic, AppOptions::kMaxTraffic);
    // Exactly one note: --stats has nothing to report. The list is indexed next, so a wrong size
    // must end the test here.
    ASSERT_EQ(o.notes.size(), 1u);
    EXPECT_NE(o.notes[0].find("--traffic 100000 clamped to 200"), std::string::npos) << o.notes[0];
    EXPECT_EQ(o.stats, "/tmp/run.json");
    // Leaving the option out gives no value at all, so the caller can tell it from a cap that was
    // asked for.
    EXPECT_FALSE(AppOptions::parse({}).traffic) << "no cap of its own without the option";
    const auto t = AppOptions::parse({"--threads", "1000"});
    EXPECT_EQ(t.threads, AppOptions::kMaxThreads);
    ASSERT_EQ(t.notes.size(), 1u);
    EXPECT_NE(t.notes[0].find("--threads 1000 clamped to 64"), std::string::npos) << t.notes[0];
    EXPECT_FALSE(AppOptions::parse({}).threads) << "the saved setting decides without the option";
}

// Each --set-pref adds one entry, in the order given. The type named in the argument decides which
// type the value is stored as.
TEST(AppOptionsValues, SetPrefIsTypedOnceAndSplitsAtTheTypedEquals) {
    const auto o = AppOptions::parse({"--set-pref", "Record/ 3=int:42", "--set-pref", "MyNick=string:a=int:b",
                                      "--set-pref", "View=float:250.5", "--set-pref", "Tiny=float:-2e-38"});
    // The entries are indexed below, so the count has to be right before going on; a parse error
    // is printed along with it.
    ASSERT_EQ(o.setPrefs.size(), 4u) << o.error;
    EXPECT_EQ(o.setPrefs[0].key, "Record/ 3");
    // std::get throws if the variant holds another type, so these lines check the stored type as
    // well as the value.
    EXPECT_EQ(std::get<int32_t>(o.setPrefs[0].value), 42);
    EXPECT_EQ(o.setPrefs[1].key, "MyNick");
    // The key ends at the first equals sign that is followed by a type. The later =int: is part of
    // the text; splitting there would make the key MyNick=string:a.
    EXPECT_EQ(std::get<std::string>(o.setPrefs[1].value), "a=int:b");
    EXPECT_EQ(std::get<float>(o.setPrefs[2].value), 250.5f);
    // Very small, but still above the smallest normal float of about 1.18e-38, so it is kept
    // exactly, unlike the 1e-40 refused in the table.
    EXPECT_EQ(std::get<float>(o.setPrefs[3].value), -2e-38f);
}

// Clamping is not an error: the line parses, and the single note names the option and the limit
// that was used.
TEST(AppOptionsValues, NumbersOutOfRangeAreClampedWithANote) {
    struct Case {
        std::vector<std::string> args;
        std::string note;
    };
    // The notes are compared word for word, so a change to their wording has to be made here too.
    for (const Case& c : std::vector<Case>{{{"--dt", "1e-40"}, "--dt 1e-40 clamped to 0.0001"},
                                           {{"--dt", "5"}, "--dt 5 clamped to 1"},
                                           {{"--seconds", "1e300"}, "--seconds clamped to 10000000"},
                                           {{"--frames", "99999999999999"}, "--frames clamped to 1000000000"},
                                           {{"--width", "10"}, "--width 10 clamped to 64"},
                                           {{"--height", "99999"}, "--height 99999 clamped to 16384"}}) {
        const auto o = AppOptions::parse(c.args);
        EXPECT_EQ(o.error, "") << c.args[0];
        ASSERT_EQ(o.notes.size(), 1u) << c.args[0];
        EXPECT_EQ(o.notes[0], c.note);
    }
    // Several clamps in one command line work independently of each other.
    const auto o = AppOptions::parse({"--dt", "1e-40", "--seconds", "1e300", "--width", "10"});
    EXPECT_FLOAT_EQ(o.dt, AppOptions::kMinDt);
    EXPECT_EQ(*o.seconds, AppOptions::kMaxSeconds);
    EXPECT_EQ(o.width, 64);
    // A value inside the range passes without a note.
    EXPECT_TRUE(AppOptions::parse({"--dt", "0.02"}).notes.empty());
}

// Sets many options in one line, so that one swallowing its neighbour's argument would show up as
// a wrong value further on.
TEST(AppOptionsValues, NewOptionsAreStored) {
    auto o = AppOptions::parse({"--headless", "--realtime", "--state-hash", "--server",
                                "https://h.example/g//", "--net-trace", "/tmp/t", "--autopilot", "--seed",
                                "7", "--quality", "99", "--touch"});
    ASSERT_EQ(o.error, "");
    EXPECT_TRUE(o.touch);
    EXPECT_FALSE(AppOptions::parse({}).touch) << "desktop by default";
    EXPECT_TRUE(o.realtime);
    EXPECT_TRUE(o.stateHash);
    EXPECT_TRUE(o.autopilot);
    // Both trailing slashes are gone, not just the last one.
    EXPECT_EQ(o.serverUrl, "https://h.example/g");
    EXPECT_FALSE(o.allowInsecureHttp);
    EXPECT_EQ(o.netTrace, "/tmp/t");
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(*o.quality, 99);  // clamped against the game's levels when applied
}

TEST(AppOptionsValues, HelpListsEveryOption) {
    // The argument is the program name for the usage text.
    const std::string help = AppOptions::usage("opencity");
    // An option that is added to this list must also be described in the help text, or the search
    // below fails and names it.
    for (const char* opt : {"--headless",   "--frames",     "--seconds",    "--dt",
                            "--dt-jitter",  "--realtime",   "--data-dir",   "--scene",
                            "--dump-prefs", "--set-pref",   "--log",        "--screenshot",
                            "--width",      "--height",     "--fullscreen", "--quality",
                            "--record",     "--replay",     "--seed",       "--autopilot",
                            "--touch",      "--state-hash", "--server",     "--allow-insecure-http",
                            "--net-trace",  "--help"})
        EXPECT_NE(help.find(opt), std::string::npos) << opt;
    EXPECT_TRUE(AppOptions::parse({"--help"}).help);
}

}  // namespace
