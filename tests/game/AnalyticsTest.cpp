/*
 * Checks analytics from the bytes of a single JSON line up to the game component that sends
 * events. The first tests call jsonLine directly, the next run the file-writing client in a
 * temporary directory, and the fixture tests mostly install a client, create the component and
 * look at what reached the client. The order of calls matters: an event counts only once the
 * client's dependency check has succeeded, so the tests that read log files back wait for that
 * check before logging. They also let the client's scope end before they open its files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "game/services/AdsManager.h"
#include "game/services/GameAnalytics.h"
#include "game/services/JsonLinesAnalyticsClient.h"
#include "scenes/Scenes.h"
#include "tests/support/FakeAnalytics.h"
#include "tests/support/Harness.h"

using Analytics::GameAnalytics;
using Analytics::JsonLinesAnalyticsClient;
using Analytics::Parameter;
using testing_support::FakeAnalyticsClient;

namespace {

// The process id keeps test processes that run side by side apart, and remove_all clears whatever
// an earlier run with the same id left behind. The directory is not created here, so the client
// under test has to make it.
std::filesystem::path freshDir(const std::string& name) {
    auto dir =
        std::filesystem::temp_directory_path() / ("oc_analytics_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

// A file that can't be opened gives an empty vector, not a failure, so callers check the size. The
// entries come without their newline.
std::vector<std::string> lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The texts are std::string because one input contains a NUL, at which a plain C string would end.
struct EscapeCase {
    const char* what;
    std::string input;
    std::string expected;  // the JSON string, quotes included
};

TEST(AnalyticsJsonLineTest, EscapesEveryTextAsValidJsonAndUtf8) {
    const std::vector<EscapeCase> cases = {
        {"plain", "StartLevel8", "\"StartLevel8\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"control characters", std::string("t\tn\nz\x01", 6) + std::string(1, '\0') + "x",
         "\"t\\u0009n\\u000az\\u0001\\u0000x\""},
        {"delete", "a\x7f", "\"a\\u007f\""},
        {"Cyrillic and Han kept", "Гонка 比赛", "\"Гонка 比赛\""},
        {"four-byte kept", "\xF0\x9F\x9A\x97", "\"\xF0\x9F\x9A\x97\""},
        {"stray byte",
         "a\xFF"
         "b",
         "\"a\\ufffdb\""},
        {"truncated sequence", "a\xE2\x82", "\"a\\ufffd\\ufffd\""},
        {"overlong slash", "\xC0\xAF", "\"\\ufffd\\ufffd\""},
        {"surrogate", "\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) {
        // The same text serves as event name, parameter name and parameter value, so one
        // comparison covers the escaping in all three places.
        const std::string line = Analytics::jsonLine(3, 1700, c.input, {{c.input, c.input}});
        EXPECT_EQ(line, "{\"seq\":3,\"time_ms\":1700,\"event\":" + c.expected + ",\"params\":{" + c.expected +
                            ":" + c.expected + "}}\n")
            << c.what;
    }
}

TEST(AnalyticsJsonLineTest, IntegerParametersAreNumbersAndTheLineEndsOnce) {
    // The explicit int64_t and std::string select the kind of each value: the first is written
    // bare as -42, the second in quotes. Parameters keep the order in which they were given.
    const std::string line =
        Analytics::jsonLine(1, 0, "level_up", {{"level", int64_t{-42}}, {"Ad_Type", std::string("x")}});
    EXPECT_EQ(
        line,
        "{\"seq\":1,\"time_ms\":0,\"event\":\"level_up\",\"params\":{\"level\":-42,\"Ad_Type\":\"x\"}}\n");
}

TEST(JsonLinesAnalyticsClientTest, WritesOneLinePerEventAfterItsCheck) {
    // Neither level of this path exists yet, so the client must create the parent as well. The
    // cleanup therefore removes dir.parent_path().
    const auto dir = freshDir("write") / "nested";
    {
        JsonLinesAnalyticsClient client(dir);
        client.logEvent("before");  // not checked yet: nowhere to write
        client.start();
        ASSERT_TRUE(client.waitChecked(std::chrono::seconds(5)));
        Analytics::DependencyStatus got;
        client.checkDependencies([&](const Analytics::DependencyStatus& s) { got = s; });
        EXPECT_TRUE(got.available) << "a completed check answers at once";
        EXPECT_EQ(got.reason, "Available");
        client.logEvent("StartLevel8");
        client.logEvent("ad_impression", {{"Ad_Type", std::string("Banner_Ad")}});
    }
    const auto l = lines(dir / "analytics.jsonl");
    ASSERT_EQ(l.size(), 2u);
    // The event logged before the check leaves no gap in the numbering: StartLevel8 is the first
    // line and has seq 1.
    EXPECT_NE(l[0].find("\"seq\":1,"), std::string::npos);
    EXPECT_NE(l[0].find("\"event\":\"StartLevel8\",\"params\":{}}"), std::string::npos);
    EXPECT_NE(l[1].find("\"params\":{\"Ad_Type\":\"Banner_Ad\"}}"), std::string::npos);
    // A second run appends and keeps counting from its own start.
    {
        JsonLinesAnalyticsClient client(dir);
        client.start();
        ASSERT_TRUE(client.waitChecked(std::chrono::seconds(5)));
        client.logEvent("StartLevel0");
    }
    EXPECT_EQ(lines(dir / "analytics.jsonl").size(), 3u);
    std::filesystem::remove_all(dir.parent_path());
}

TEST(JsonLinesAnalyticsClientTest, RotatesBeforeTheLimitAndKeepsTheNewestFiles) {
    const auto dir = freshDir("rotate");
    constexpr uint64_t kLimit = 400;
    {
        // Old files are limited to two. A line here takes at least 50 bytes, so a 400-byte file
        // holds at most eight and three files at most 24 of the 60 events. That forces several
        // rotations and the loss of the oldest files.
        JsonLinesAnalyticsClient client(dir, kLimit, 2);
        client.start();
        ASSERT_TRUE(client.waitChecked(std::chrono::seconds(5)));
        for (int i = 1; i <= 60; ++i) client.logEvent("Event" + std::to_string(i));
    }
    std::vector<std::string> all;
    // A higher number means an older file, so reading 2, 1 and then the current file puts the
    // events in the order they were logged.
    for (const auto& file : {dir / "analytics.2.jsonl", dir / "analytics.1.jsonl", dir / "analytics.jsonl"}) {
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_LE(std::filesystem::file_size(file), kLimit) << file;
        for (const auto& l : lines(file)) all.push_back(l);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "analytics.3.jsonl")) << "only two old files are kept";
    // The three files hold the newest events, in order, without a gap.
    ASSERT_FALSE(all.empty());
    EXPECT_NE(all.back().find("\"event\":\"Event60\""), std::string::npos);
    // The number of surviving lines fixes the oldest event: with 15 lines left it must be 61 - 15
    // = 46, and the loop expects 46 to 60 without a gap.
    const int first = 61 - static_cast<int>(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_NE(all[i].find("\"event\":\"Event" + std::to_string(first + static_cast<int>(i)) + "\""),
                  std::string::npos)
            << all[i];
    std::filesystem::remove_all(dir);
}

TEST(JsonLinesAnalyticsClientTest, AnUnwritableFileFailsTheCheckWithItsReason) {
    const auto dir = freshDir("blocked");
    std::filesystem::create_directories(dir / "analytics.jsonl");  // a directory where the file goes
    JsonLinesAnalyticsClient client(dir);
    // Starts as available with an empty reason, the opposite of what is expected, so the checks
    // below can only pass if the callback has run.
    Analytics::DependencyStatus got{true, ""};
    client.checkDependencies([&](const Analytics::DependencyStatus& s) { got = s; });  // starts the check
    ASSERT_TRUE(client.waitChecked(std::chrono::seconds(5)));
    client.checkDependencies([](const Analytics::DependencyStatus&) {});  // waits for the first callback
    EXPECT_FALSE(got.available);
    EXPECT_NE(got.reason.find("FileNotWritable"), std::string::npos) << got.reason;
    client.logEvent("StartLevel0");
    // Logging after a failed check must leave what stands at the path untouched.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "analytics.jsonl"));
    std::filesystem::remove_all(dir);
}

class GameAnalyticsTest : public ::testing::Test {
protected:
    // Creating the component already starts the check, so a test that needs a client installs it
    // before calling this.
    GameAnalytics* make() { return engine::GameObject::create("Analytics")->addComponent<GameAnalytics>(); }
    testing_support::Harness h;
};

TEST_F(GameAnalyticsTest, EventsBeforeTheCheckCompletesAreDroppedNotQueued) {
    auto client = std::make_shared<FakeAnalyticsClient>();
    Analytics::AnalyticsClient::Installed = client;
    auto* a = make();
    a->StartLevel(0);
    a->LogEvent("Early");
    EXPECT_FALSE(a->canUseAnalytics());
    client->complete({true, "Available"});
    EXPECT_TRUE(a->canUseAnalytics());
    // One more frame gives a queue that is emptied during updates the chance to show itself.
    h.frames(1);
    EXPECT_TRUE(client->events.empty()) << "nothing sent before the check was queued";
    a->StartLevel(8);
    EXPECT_EQ(client->names(), (std::vector<std::string>{"StartLevel8"}));
    EXPECT_TRUE(h.logged("Analytics: level start 8"));
    // A dropped level start is not written to the log either.
    EXPECT_FALSE(h.logged("Analytics: level start 0"));
}

TEST_F(GameAnalyticsTest, TheFirstLaunchReportsLevelZeroOnlyIfTheClientIsReadyByThen) {
    auto client = std::make_shared<FakeAnalyticsClient>();
    Analytics::AnalyticsClient::Installed = client;
    scenes::registerScenes(h->sceneList());
    ASSERT_TRUE(h->loadSceneNow(0));
    // The check is still pending during these frames, so the launcher has to move on without
    // waiting for it.
    h.frames(3);
    EXPECT_EQ(h->activeSceneIndex(), 1) << "the launcher went on to the first-run scene";
    client->complete({true, "Available"});
    h.frames(3);
    // rfind with position 0 returns 0 only if the name begins with StartLevel, so this rules out a
    // level start being sent late.
    for (const auto& name : client->names()) EXPECT_NE(name.rfind("StartLevel", 0), 0u) << name;
}

TEST_F(GameAnalyticsTest, AFailedCheckIsLoggedOnceAndTheRunStaysSilent) {
    auto client = std::make_shared<FakeAnalyticsClient>();
    Analytics::AnalyticsClient::Installed = client;
    auto* a = make();
    client->complete({false, "MissingDirectory"});
    a->StartLevel(8);
    a->InterstitialAd();
    a->LevelUp(3);
    EXPECT_TRUE(client->events.empty());
    // Three operations follow the failed check, yet the reason appears a single time.
    EXPECT_EQ(engine::Log::count("Analytics unavailable: MissingDirectory"), 1u);
    EXPECT_TRUE(h.loggedError("Analytics unavailable: MissingDirectory"));
}

TEST_F(GameAnalyticsTest, EachOperationSendsItsEventAndParameters) {
    // This client's check has already passed, so events go out from the first call without
    // complete().
    auto client = FakeAnalyticsClient::installReady();
    auto* a = make();
    a->InterstitialAd();
    a->RewardedAd();
    a->BannerAd();
    a->InAppPurchaseEvent();
    a->LevelUp(7);
    a->LogEvent("Custom");
    ASSERT_EQ(client->events.size(), 6u);
    const char* adTypes[] = {"Interstitial_Ad", "Rewarded_Ad", "Banner_Ad"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(client->events[i].name, "ad_impression");
        ASSERT_EQ(client->events[i].parameters.size(), 1u);
        EXPECT_EQ(client->events[i].parameters[0].name, "Ad_Type");
        EXPECT_EQ(std::get<std::string>(client->events[i].parameters[0].value), adTypes[i]);
    }
    EXPECT_EQ(client->events[3].name, "purchase");
    EXPECT_TRUE(client->events[3].parameters.empty());
    EXPECT_EQ(client->events[4].name, "level_up");
    EXPECT_EQ(std::get<int64_t>(client->events[4].parameters.at(0).value), 7);
    EXPECT_EQ(client->events[5].name, "Custom");
}

TEST_F(GameAnalyticsTest, WithoutAClientNothingIsSentAndTheReasonIsLogged) {
    auto* a = make();
    // With no client installed the call simply returns, and NoClient takes the place of the reason
    // a client would give.
    a->StartLevel(0);
    EXPECT_FALSE(a->canUseAnalytics());
    EXPECT_TRUE(h.loggedError("Analytics unavailable: NoClient"));
}

TEST_F(GameAnalyticsTest, ACompletionFromTheClientThreadAfterTheComponentIsGoneIsHarmless) {
    const auto dir = freshDir("late");
    auto client = std::make_shared<JsonLinesAnalyticsClient>(dir);
    Analytics::AnalyticsClient::Installed = client;
    auto* a = make();  // starts the check on the client's thread
    engine::Object::destroy(&a->gameObject());
    h.frames(1);
    ASSERT_TRUE(client->waitChecked(std::chrono::seconds(5)));
    // Installed shares ownership of the client, so it must be cleared too, or the reset below
    // would not run the destructor that joins the thread.
    Analytics::AnalyticsClient::Installed = nullptr;
    client.reset();  // joins the thread
    // No event was logged, so it is the check itself that creates the file.
    EXPECT_TRUE(std::filesystem::exists(dir / "analytics.jsonl"));
    std::filesystem::remove_all(dir);
}

TEST_F(GameAnalyticsTest, TheAdsManagerReportsTheImpressionsItShows) {
    auto client = FakeAnalyticsClient::installReady();
    // The pointer isn't needed: the ads manager finds the analytics component without being handed
    // it.
    make();
    auto* ads =
        engine::GameObject::create("Ads")->addComponent<AdsManager>();  // the house client: banner at once
    ads->ShowAd(AdType::RewardedMoney);
    ads->AdStarted();
    ads->AdStarted();  // already in the ad: one impression
    ads->AdClosed();
    ads->ShowBanner();  // already shown: not a new impression
    std::vector<std::string> types;
    for (const auto& e : client->events)
        if (e.name == "ad_impression") types.push_back(std::get<std::string>(e.parameters.at(0).value));
    // The order ties each impression to its cause: the banner to the creation of the manager, the
    // rewarded ad to ShowAd and the interstitial to the first AdStarted.
    EXPECT_EQ(types, (std::vector<std::string>{"Banner_Ad", "Rewarded_Ad", "Interstitial_Ad"}));
}

}  // namespace
