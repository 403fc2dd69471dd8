/*
 * Checks which guide windows open, when they freeze the game and which index is stored as
 * progress. The first fixture builds a bare guide and lets a callback set its fields, then a test
 * runs frames so the guide starts before it is called. Results are read from window visibility,
 * the global time scale and the stored keys, so a key that decides the start must be written
 * before those frames. The second fixture uses the scene's own panels and closes them through
 * their buttons.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/flow/PauseUI.h"
#include "game/missions/GuideSystem.h"
#include "scenes/GuidePanels.h"
#include "scenes/Hub.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// A guide system with `windows` bare windows and a backdrop, optionally under a hub.
class GuideTest : public ::testing::Test {
protected:
    // configure runs last but still inside the build scope, so showOnStart, timer or guideId are
    // in place before the first frame. The windows get indices 0 to windows - 1, and hub stays
    // null unless withHub is set.
    void build(int windows = 6, bool withHub = false, bool racing = false,
               std::function<void(GuideSystem&)> configure = {}) {
        World::BuildScope scope(h.world());
        if (withHub) hub = scenes::addHub({.isRacing = racing});
        guide = GameObject::create("Guide")->addComponent<GuideSystem>();
        guide->background = container("Backdrop");
        for (int i = 0; i < windows; ++i) guide->guideCont.push_back(container("Window" + std::to_string(i)));
        if (configure) configure(*guide);
    }
    UiContainer* container(const std::string& name) {
        auto* go = GameObject::create(name);
        go->addComponent<UiRect>();
        auto* c = go->addComponent<UiContainer>();
        c->startVisible = false;
        return c;
    }
    // Indexes without a range check, so pass an id below the window count; a negative one would
    // wrap to a huge size_t.
    bool open(int id) { return guide->guideCont[static_cast<size_t>(id)]->isVisible(); }
    testing_support::Harness h;
    PauseUI* hub = nullptr;
    GuideSystem* guide = nullptr;
};

struct ShowCase {
    const char* name;
    int saved;  // -1: no "Guide" key
    int request;
    bool shown;
};
void PrintTo(const ShowCase& c, std::ostream* os) {
    *os << c.name;
}

class GuideShowTest : public GuideTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(GuideShowTest, ShowsOnlyIndicesAboveTheHighestSeenExceptARepeatedZero) {
    const ShowCase& c = GetParam();
    // A case with -1 writes no key, and the checks below count the absent value as 0.
    if (c.saved >= 0) h->prefs().setInt("Guide", c.saved);
    build();
    h.frames(1);
    guide->ShowGuideWindow(c.request);
    EXPECT_TRUE(h.logged(std::to_string(std::max(c.saved, 0)) + " " + std::to_string(c.request)));
    EXPECT_EQ(open(c.request), c.shown);
    EXPECT_EQ(guide->background->isVisible(), c.shown);
    EXPECT_EQ(Time::timeScale(), c.shown ? 0.f : 1.f);
    EXPECT_EQ(h->prefs().getInt("Guide"), c.shown ? c.request : std::max(c.saved, 0));
}

// Zero is the one index that may repeat, and just while the stored value is still 0: 0 after 0
// opens, but 3 after 3 and 0 after 3 do not.
INSTANTIATE_TEST_SUITE_P(
    Guide, GuideShowTest,
    ::testing::Values(ShowCase{"FreshZero", -1, 0, true}, ShowCase{"SavedZeroRepeats", 0, 0, true},
                      ShowCase{"FreshTwo", -1, 2, true}, ShowCase{"BelowSeen", 3, 1, false},
                      ShowCase{"EqualSeen", 3, 3, false}, ShowCase{"ZeroAfterHigher", 3, 0, false},
                      ShowCase{"AboveSeen", 3, 5, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuideTest, ProgressOnlyGrowsSoASkippedIndexIsNeverShown) {
    build();
    h.frames(1);
    // The second 0 opens since the stored value is still 0, and 3 then jumps over 1 and 2, so both
    // are refused below.
    for (int id : {0, 0, 3}) {
        guide->ShowGuideWindow(id);
        EXPECT_TRUE(open(id)) << id;
        // HideGuide takes no index, so guideId has to name the open window first.
        guide->guideId = id;
        guide->HideGuide();
        EXPECT_EQ(Time::timeScale(), 1.f);
        h.frames(20);
        EXPECT_FALSE(open(id));
    }
    for (int id : {1, 2, 3}) guide->ShowGuideWindow(id);
    EXPECT_FALSE(open(1) || open(2) || open(3));
    guide->ShowGuideWindow(5);
    EXPECT_TRUE(open(5));
    guide->ShowGuideWindow(4);
    EXPECT_FALSE(open(4));
    EXPECT_EQ(h->prefs().getInt("Guide"), 5);
}

// With 4 stored, window 2 is refused, yet FirstCome is still written, so that step must not depend
// on the window opening.
TEST_F(GuideTest, FinishGuideMarksTheFirstRunEvenWhenRefused) {
    h->prefs().setInt("Guide", 4);
    build(6, false, false, [](GuideSystem& g) { g.finishGuide = true; });
    h.frames(1);
    guide->ShowGuideWindow(2);
    EXPECT_FALSE(open(2));
    EXPECT_EQ(h->prefs().getInt("FirstCome"), 1);
}

// Two windows give the valid indices 0 and 1, so 7 and -1 miss on both sides. A stored 7 would
// also block the real windows below it.
TEST_F(GuideTest, UnknownWindowIsLoggedAndDoesNotPause) {
    build(2);
    h.frames(1);
    guide->ShowGuideWindow(7);
    guide->ShowGuideWindow(-1);
    EXPECT_TRUE(h.loggedError("Guide window 7 does not exist"));
    EXPECT_TRUE(h.loggedError("Guide window -1 does not exist"));
    EXPECT_EQ(Time::timeScale(), 1.f);
    EXPECT_FALSE(h->prefs().hasKey("Guide"));
}

// The time scale is 0 while the window is up, so the countdown has to use real time: still open at
// 3.9 s, closed at 4.1 s.
TEST_F(GuideTest, InARaceAShownWindowClosesAfterFourRealSeconds) {
    build(6, true, true);
    h.frames(2);
    guide->guideId = 1;
    guide->ShowGuideWindow(1);
    ASSERT_EQ(Time::timeScale(), 0.f);
    h.seconds(3.9);
    EXPECT_TRUE(open(1));
    EXPECT_EQ(Time::timeScale(), 0.f);
    h.seconds(0.2);
    EXPECT_FALSE(guide->guideCont[1]->isVisible());
    EXPECT_EQ(Time::timeScale(), 1.f);
}

TEST_F(GuideTest, InTheCityAWindowStaysUntilClosed) {
    build(6, true, false);
    h.frames(2);
    guide->ShowGuideWindow(1);
    h.seconds(6);
    EXPECT_TRUE(open(1));
    EXPECT_EQ(Time::timeScale(), 0.f);
}

// Closing a guide window otherwise brings the time scale back to 1, but here the hub's pause still
// needs 0. PauseGuide is 1 so that Tab brings up no pause hint of its own.
TEST_F(GuideTest, ClosingWhileTheHubIsPausedLeavesTheGamePaused) {
    h->prefs().setInt("PauseGuide", 1);
    build(6, true, false);
    h.frames(2);
    h.tap(Key::Tab);
    ASSERT_TRUE(hub->isOnPause);
    guide->guideId = 2;
    guide->ShowGuideWindow(2);
    guide->HideGuide();
    EXPECT_FALSE(open(2));
    EXPECT_EQ(Time::timeScale(), 0.f);
}

struct StartCase {
    const char* name;
    int saved;
    bool shown;
};
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class GuideStartTest : public GuideTest, public ::testing::WithParamInterface<StartCase> {};

// guideId is 2, so a stored 1 lets it open and a stored 2 does not. When refused, the time scale
// must stay 1, or the game would freeze with no window to close.
TEST_P(GuideStartTest, ShowOnStartPausesOnlyWhenTheWindowIsOnScreen) {
    h->prefs().setInt("Guide", GetParam().saved);
    build(6, false, false, [](GuideSystem& g) {
        g.showOnStart = true;
        g.guideId = 2;
    });
    h.frames(1);
    EXPECT_EQ(open(2), GetParam().shown);
    EXPECT_EQ(guide->isShown, GetParam().shown);
    EXPECT_EQ(Time::timeScale(), GetParam().shown ? 0.f : 1.f);
}

INSTANTIATE_TEST_SUITE_P(Guide, GuideStartTest,
                         ::testing::Values(StartCase{"NotSeenYet", 1, true},
                                           StartCase{"AlreadySeen", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuideTest, TimerOpensTheWindowAfterRealSecondsWhilePaused) {
    build(6, false, false, [](GuideSystem& g) {
        g.timer = 3;
        g.guideId = 1;
    });
    h.frames(1);
    // A scaled clock would stand still from here on, so the 3 second timer has to count real time:
    // closed at 2.9 s, open at 3.1 s.
    Time::setTimeScale(0.f);
    h.seconds(2.9);
    EXPECT_FALSE(open(1));
    h.seconds(0.2);
    EXPECT_TRUE(open(1));
}

// The scene's panels: close buttons and the pause hint through the hub.
class GuidePanelsTest : public ::testing::Test {
protected:
    void build(scenes::GuideOptions options = {}) {
        World::BuildScope scope(h.world());
        hub = scenes::addHub({});
        guide = scenes::addGuidePanels(options);
    }
    // Looks at direct children only. The ASSERT leaves just this helper, so the calling test runs
    // on after a missing button.
    void clickClose(UiContainer* c) {
        GameObject* close = nullptr;
        for (Transform* ch : c->gameObject().transform().children())
            if (ch->gameObject().name() == "Close") close = &ch->gameObject();
        ASSERT_TRUE(close);
        close->getComponent<Button>()->click();
    }
    testing_support::Harness h;
    PauseUI* hub = nullptr;
    GuideSystem* guide = nullptr;
};

TEST_F(GuidePanelsTest, CloseButtonHidesAZoneWindowAndResumes) {
    build({.guideId = 0, .showOnStart = true});
    h.frames(2);
    ASSERT_EQ(guide->guideCont.size(), 3u);
    ASSERT_TRUE(guide->guideCont[0]->isVisible());
    clickClose(guide->guideCont[0].get());
    EXPECT_EQ(Time::timeScale(), 1.f);
    // A zone opens window 2 while the scene's window is 0: its own button closes it.
    guide->ShowGuideWindow(2);
    ASSERT_TRUE(guide->guideCont[2]->isVisible());
    clickClose(guide->guideCont[2].get());
    EXPECT_FALSE(guide->guideCont[2]->isVisible());
    EXPECT_FALSE(guide->background->isVisible());
    EXPECT_EQ(Time::timeScale(), 1.f);
}

// The first Tab pauses with the hint, the second resumes over one extra frame, and the third
// pauses again without it because closing stored PauseGuide as 1.
TEST_F(GuidePanelsTest, PauseHintShowsUntilClosedOnce) {
    build();
    h.frames(2);
    h.tap(Key::Tab);
    ASSERT_TRUE(guide->pauseCont->isVisible());
    clickClose(guide->pauseCont.get());
    EXPECT_EQ(h->prefs().getInt("PauseGuide"), 1);
    EXPECT_FALSE(guide->pauseCont->isVisible());
    h.tap(Key::Tab);
    h.frames(1);
    h.tap(Key::Tab);
    ASSERT_TRUE(hub->isOnPause);
    EXPECT_FALSE(guide->pauseCont->isVisible());
}

// Both calls have to cope with a null pauseCont, and the key is stored even though there was no
// panel to hide.
TEST_F(GuidePanelsTest, ClosingThePauseHintWithoutOneStillSaves) {
    build();
    guide->pauseCont = nullptr;
    guide->ShowPauseGuide();
    guide->HidePauseGuide();
    EXPECT_EQ(h->prefs().getInt("PauseGuide"), 1);
}

}  // namespace
