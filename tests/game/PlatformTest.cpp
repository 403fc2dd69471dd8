/*
 * Tests the device detector and the small services that depend on it, with one table of devices
 * shared by the detector and web button tests. An override replaces the real build's answer, and
 * it is set before the first query or before the buttons are created, so that the whole case runs
 * as that device. The leaderboard and the show/hide helpers are checked on plain objects, without
 * any device.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/GameObject.h"
#include "game/services/Platform.h"
#include "game/services/WebPlatformButtons.h"
#include "tests/support/Harness.h"

using engine::GameObject;

namespace {

struct DeviceCase {
    const char* name;
    // Empty means no override, so the detector answers for the build the tests run in.
    std::optional<DeviceKind> kind;
    bool mobile, ios, android, web;
};

const DeviceCase kDevices[] = {
    {"this build (desktop Linux)", std::nullopt, false, false, false, false},
    {"linux", DeviceKind::Desktop, false, false, false, false},
    {"android", DeviceKind::Android, true, false, true, false},
    {"ios", DeviceKind::IOS, true, true, false, false},
    {"web", DeviceKind::Web, false, false, false, true},
};

TEST(PlatformDetectorTest, EachDeviceAnswersItsThreeQuestionsInAnyOrder) {
    for (const auto& c : kDevices) {
        // The first query is the one that initializes the detector, so each question gets a turn
        // at being first; an answer that relied on another query having run before it would fail
        // in one of the orders.
        for (int order = 0; order < 3; ++order) {
            testing_support::Harness h;
            PlatformDetector::setOverride(c.kind);
            // Setting an override must not count as a query: the detector stays uninitialized
            // until it is asked something.
            EXPECT_FALSE(PlatformDetector::initialized()) << c.name;
            bool mobile, ios, android;
            if (order == 0) {
                mobile = PlatformDetector::IsMobile();
                ios = PlatformDetector::IsIOSMobile();
                android = PlatformDetector::IsAndroidMobile();
            } else if (order == 1) {
                ios = PlatformDetector::IsIOSMobile();
                mobile = PlatformDetector::IsMobile();
                android = PlatformDetector::IsAndroidMobile();
            } else {
                android = PlatformDetector::IsAndroidMobile();
                ios = PlatformDetector::IsIOSMobile();
                mobile = PlatformDetector::IsMobile();
            }
            EXPECT_TRUE(PlatformDetector::initialized());
            EXPECT_EQ(mobile, c.mobile) << c.name << " order " << order;
            EXPECT_EQ(ios, c.ios) << c.name << " order " << order;
            EXPECT_EQ(android, c.android) << c.name << " order " << order;
            EXPECT_EQ(PlatformDetector::IsWeb(), c.web) << c.name;
            // The game's own query follows the detector.
            EXPECT_EQ(Platform::isMobile(), c.mobile) << c.name;
            EXPECT_EQ(Platform::isIOSMobile(), c.ios) << c.name;
        }
    }
}

TEST(PlatformDetectorTest, AnOverrideAfterTheFirstQueryTakesEffectAndTheResetRestoresTheBuild) {
    testing_support::Harness h;
    // This query makes the detector settle on the desktop answer, so the next check passes only if
    // setOverride discards what was already worked out.
    EXPECT_FALSE(PlatformDetector::IsAndroidMobile());
    PlatformDetector::setOverride(DeviceKind::Android);
    EXPECT_TRUE(PlatformDetector::IsAndroidMobile());
    // The restart has to drop the override as well as the answer derived from it.
    h.restart();
    EXPECT_FALSE(PlatformDetector::IsAndroidMobile()) << "a fresh start is this build again";
}

template <class T>
void addButton(const char* name) {
    GameObject::create(name)->addComponent<T>();
}

TEST(WebPlatformButtonsTest, RemoveThemselvesExceptInTheWebBuild) {
    // Each name appears twice, as the key and inside the lambda, and the two must match: the key
    // is what GameObject::find looks up later. A mismatch would make a button seem removed on
    // every device.
    const std::vector<std::pair<const char*, std::function<void()>>> buttons = {
        {"Fav", [] { addButton<FavGameBtn>("Fav"); }},
        {"Invite", [] { addButton<InviteFriendsBtn>("Invite"); }},
        {"Share", [] { addButton<ShareGameBtn>("Share"); }},
        {"ShortCut", [] { addButton<ShortCutBtn>("ShortCut"); }},
        {"WebStore", [] { addButton<WebStoreCheck>("WebStore"); }},
    };
    for (const auto& c : kDevices) {
        testing_support::Harness h;
        PlatformDetector::setOverride(c.kind);
        for (const auto& [name, add] : buttons) add();
        GameObject::create("BrowserCheck")->addComponent<WebGLBrowserCheck>();
        // The buttons remove themselves while the game runs, so the lookup has to wait for a
        // frame.
        h.frames(1);
        for (const auto& [name, add] : buttons)
            EXPECT_EQ(GameObject::find(name) != nullptr, c.web) << name << " on " << c.name;
        EXPECT_TRUE(GameObject::find("BrowserCheck")) << "the browser check has no behaviour: " << c.name;
    }
}

TEST(LeaderboardControllerTest, AcceptsScoresAndKeepsTheBest) {
    testing_support::Harness h;
    auto* board = GameObject::create("Leaderboard")->addComponent<LeaderboardController>();
    // Before the first score there is no best at all, which is different from a best of 0.
    EXPECT_FALSE(board->best());
    // The lower 80 and the negative -5 come after higher scores, so keeping merely the last one
    // would leave -5 instead of 300.
    for (int32_t s : {120, 80, 300, -5}) board->SetNewHS(s);
    EXPECT_EQ(board->best(), 300);
}

TEST(ContainerGameObjectExtenstionTest, ShowAndHideSwitchTheObjectAndSkipNull) {
    testing_support::Harness h;
    auto* panel = GameObject::create("RoomPanel");
    ContainerGameObjectExtenstion::Hide(panel);
    EXPECT_FALSE(panel->activeSelf());
    ContainerGameObjectExtenstion::Show(panel);
    EXPECT_TRUE(panel->activeSelf());
    ContainerGameObjectExtenstion::Show(nullptr);
    ContainerGameObjectExtenstion::Hide(nullptr);
    // The null calls must neither crash nor touch the object handled before them.
    EXPECT_TRUE(panel->activeSelf());
}

}  // namespace
