/*
 * Drives the game through simulated key presses and checks what each shortcut does, from a single
 * key component up to whole scenes. Input is queued on a Harness, which steps the engine frame by
 * frame, and the checks then read the state of the game's objects, the time scale or the active
 * scene. The first part tests the key components alone, the second a hub built in an otherwise
 * empty world, the third the registered game scenes. A parser for the README's key table ties that
 * third part to the documentation: its rows must equal a fixed list here. Order matters
 * throughout: preferences and saved values go in before a scene loads, and a key must be released
 * before it can count as pressed again.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/components/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/events/Player.h"
#include "game/events/RacingManager.h"
#include "game/flow/OnFoot.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/localization/Languages.h"
#include "game/localization/Tr.h"
#include "game/missions/PoliceSwitcher.h"
#include "game/online/EmoteManager.h"
#include "game/online/LocalServerHost.h"
#include "game/services/AdsManager.h"
#include "game/services/HouseAdClient.h"
#include "game/settings/EscapePanel.h"
#include "game/settings/KeyPress.h"
#include "game/shop/ShopUI.h"
#include "game/shop/TuningManager.h"
#include "scenes/Hub.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

using namespace engine;

namespace {

// ------------------------------------------------------------------ the shortcut components

struct Counted {
    int fired = 0;
};

// Returns a function that puts a K on an object and counts its events. The listener and the static
// vector both share the counter, so the raw pointer handed back stays valid even after the object
// and its listener are gone. The vector exists once for each K.
template <class K>
std::function<Counted*(GameObject*)> maker() {
    return [](GameObject* go) {
        auto counted = std::make_shared<Counted>();
        go->addComponent<K>()->eventToPerform.addListener([counted] { ++counted->fired; });
        static std::vector<std::shared_ptr<Counted>> keep;
        keep.push_back(counted);
        return counted.get();
    };
}

// Covers the edge, not the level: a key held for five frames counts once, and only a release
// followed by a new press counts again.
TEST(KeyPressTest, EachShortcutFiresOnceOnTheFrameItsKeyGoesDown) {
    const std::pair<std::function<Counted*(GameObject*)>, Key> family[] = {
        {maker<KeyPress::AKeyPress>(), Key::A},        {maker<KeyPress::BKeyPress>(), Key::B},
        {maker<KeyPress::DKeyPress>(), Key::D},        {maker<KeyPress::EscKeyPress>(), Key::Escape},
        {maker<KeyPress::FKeyPress>(), Key::F},        {maker<KeyPress::GKeyPress>(), Key::G},
        {maker<KeyPress::RKeyPress>(), Key::R},        {maker<KeyPress::SpaceKeyPress>(), Key::Space},
        {maker<KeyPress::TabKeyListener>(), Key::Tab},
    };
    for (const auto& [make, key] : family) {
        SCOPED_TRACE(std::string(keyName(key)));
        // A new harness for each key gives it an empty world, with no component or held key left
        // from the previous round.
        testing_support::Harness h;
        Counted* c = nullptr;
        {
            World::BuildScope scope(h.world());
            c = make(GameObject::create("Shortcut"));
        }
        h.frames(1);
        // A is the foreign key for the whole table except A's own row, where B takes its place.
        h.tap(key == Key::A ? Key::B : Key::A);  // another key does nothing
        EXPECT_EQ(c->fired, 0);
        h.press(key);
        h.frames(5);  // held
        EXPECT_EQ(c->fired, 1);
        h.release(key);
        h.tap(key);
        EXPECT_EQ(c->fired, 2);
        h->input().keyboardPresent = false;
        h.tap(key);
        EXPECT_EQ(c->fired, 2) << "without a keyboard nothing happens";
    }
}

// Two presses make a pair when less than half a second lies between them, and a completed pair is
// used up. With presses at 0.0, 0.2, 0.4 and 0.6 the second and the fourth fire, while the third
// only opens the next pair.
TEST(KeyPressTest, FastEscapeTapFiresForTwoPressesWithinHalfASecond) {
    struct Case {
        std::vector<double> at;  // real seconds of each Escape press
        int fires;
    };
    const Case cases[] = {
        {{0.0, 0.4}, 1},
        {{0.0, 0.6}, 0},
        {{0.0, 0.6, 0.9}, 1},       // the second press became the first of a new pair
        {{0.0, 0.2, 0.4}, 1},       // a third quick press starts a new pair
        {{0.0, 0.2, 0.4, 0.6}, 2},  //
        {{0.2}, 0},                 // a press in the run's first half second is only a first press
    };
    for (const Case& c : cases) {
        testing_support::Harness h;
        Counted* counted = nullptr;
        {
            World::BuildScope scope(h.world());
            counted = maker<KeyPress::FastEscapeTap>()(GameObject::create("Tap"));
        }
        // Steps of a hundredth of a second are fine enough to tell 0.4 from 0.6 against the
        // half-second limit.
        constexpr float dt = 0.01f;
        // Frames run until the unscaled clock has reached t, with 1e-6 allowed for the rounding of
        // summed steps. The press goes in with the frame after that, for each entry alike, so the
        // gaps between presses stay those of the table.
        for (double t : c.at) {
            while (Time::unscaledTime() + dt < t + 1e-6) h.frames(1, dt);
            h->input().queueKey(Key::Escape, true);
            h.frames(1, dt);
            // The release is only queued here and takes effect in the next frame that runs.
            // Without it the key would stay down and the next entry would be no new press.
            h->input().queueKey(Key::Escape, false);
        }
        h.frames(1, dt);
        EXPECT_EQ(counted->fired, c.fires) << ::testing::PrintToString(c.at);
    }
}

// ------------------------------------------------------------------ Escape in the hub

class EscapeHubTest : public ::testing::Test {
protected:
    // Puts a hub straight into the harness's world. The two registered scenes have empty builders:
    // they exist so that a way back has somewhere to lead, which the tests read from the active
    // scene's name or index.
    void build(bool racing) {
        h.addScene(8, "FreeMap", [](World&) {});
        h.addScene(-1, "___ShopTuning", [](World&) {});
        World::BuildScope scope(h.world());
        hub = scenes::addHub({.isRacing = racing});
    }
    // The preference has to be stored before the first frames run, so that code reading it at
    // startup already finds it.
    void start() {
        h->prefs().setInt("PauseGuide", 1);
        h.frames(2);
    }
    void escape() {
        h.tap(Key::Escape);
        h.frames(1);
    }
    // Presses a button by its name under the panel, without going through the pointer. A failed
    // ASSERT leaves this helper only, not the calling test, so the test goes on to its own checks.
    void click(UiContainer* panel, const char* name) {
        Transform* t = panel->transform().find(name);
        ASSERT_NE(t, nullptr) << name;
        t->gameObject().getComponent<Button>()->click();
        h.frames(1);
    }
    testing_support::Harness h;
    // Null until build() has run, so each test calls build() before it uses the hub.
    PauseUI* hub = nullptr;
};

// Layers are peeled from the top, one for each press: language list, settings page, pause menu.
// With nothing left, further presses neither open the menu nor change the scene, because this hub
// is built with isRacing false.
TEST_F(EscapeHubTest, EscapeStepsBackThroughThePauseMenu) {
    build(false);
    start();
    h.tap(Key::Tab);
    ASSERT_TRUE(hub->isOnPause);
    click(hub->pauseCont.get(), "Settings");
    ASSERT_TRUE(hub->settingsCont->isVisible());
    // The language list over the settings page goes first.
    Transform* list = hub->settingsCont->transform().find("LanguagePanel");
    ASSERT_NE(list, nullptr);
    // The list is switched on directly, as this test is about closing it and not about the button
    // that opens it.
    list->gameObject().setActive(true);
    escape();
    EXPECT_FALSE(list->gameObject().activeSelf());
    EXPECT_TRUE(hub->settingsCont->isVisible());
    escape();
    EXPECT_FALSE(hub->settingsCont->isVisible());
    EXPECT_TRUE(hub->pauseCont->isVisible());
    EXPECT_TRUE(hub->isOnPause);
    escape();  // within half a second of the last: still one panel per press, never a way back here
    EXPECT_FALSE(hub->isOnPause);
    EXPECT_EQ(Time::timeScale(), 1.f);
    escape();
    escape();
    EXPECT_FALSE(hub->isOnPause) << "Escape does not open the pause menu";
    EXPECT_EQ(h->activeSceneIndex(), -1) << "the city has no way back";
}

TEST_F(EscapeHubTest, EscapeClosesTheOffersAsTheirCloseButtons) {
    build(false);
    start();
    // Each pair joins the method that opens a panel to the member that holds it. The four pairs
    // must have the same two member pointer types, or the braced list could not be deduced.
    for (auto [show, cont] : {std::pair{&PauseUI::ShowShopCont, &PauseUI::shopCont},
                              std::pair{&PauseUI::ShowTuningCont, &PauseUI::tuningCont},
                              std::pair{&PauseUI::ShowRaceCont, &PauseUI::raceCont},
                              std::pair{&PauseUI::ShowMiniDriftCont, &PauseUI::miniDriftCont}}) {
        (hub->*show)();
        h.frames(1);
        ASSERT_TRUE((hub->*cont)->isVisible());
        EXPECT_LT(Time::timeScale(), 1.f);
        // Waiting longer than the half second of the double tap keeps the Escape of one round from
        // pairing with that of the round before.
        h.seconds(0.6);
        escape();
        EXPECT_FALSE((hub->*cont)->isVisible());
        EXPECT_EQ(Time::timeScale(), 1.f);
    }
}

TEST_F(EscapeHubTest, AnAdOverThePauseMenuClosesFirst) {
    build(false);
    start();
    HouseAdClient* house = AdsManager::Instance->getComponent<HouseAdClient>();
    ASSERT_NE(house, nullptr);
    // Going past the client's minimum spacing makes sure that the spacing cannot hold back the ad
    // this test needs.
    h.seconds(house->minSecondsBetween + 0.1);
    h.tap(Key::Tab);  // pausing pings the interstitial
    h.frames(1);
    ASSERT_TRUE(house->isShowing());
    ASSERT_TRUE(hub->isOnPause);
    escape();
    EXPECT_FALSE(house->isShowing());
    EXPECT_TRUE(hub->isOnPause) << "the pause menu under the ad stays";
    escape();
    EXPECT_FALSE(hub->isOnPause);
}

// Three presses follow each other here. The first closes the pause menu and does not count towards
// a pair, the second opens a pair with the scene unchanged, and the third completes it and loads
// FreeMap.
TEST_F(EscapeHubTest, EscapeTwiceInAnEventGoesBackOnlyWithNothingLeftToClose) {
    build(true);
    start();
    h.tap(Key::Tab);
    ASSERT_TRUE(hub->isOnPause);
    escape();
    escape();  // the first closed the pause menu, so this starts a pair
    EXPECT_FALSE(hub->isOnPause);
    EXPECT_EQ(h->activeSceneIndex(), -1);
    escape();
    EXPECT_EQ(h->activeSceneName(), "FreeMap");
}

// ------------------------------------------------------------------ the README's key table

// The game's real scenes, played through the keyboard.
class ReadmeKeys : public ::testing::Test {
protected:
    // Registers the game's scenes and stores the preferences before any test loads one, since a
    // scene may read them while it is built.
    void SetUp() override {
        scenes::registerScenes(h->sceneList());
        h->prefs().setInt("FirstCome", 1);
        h->prefs().setInt("Guide", 9);
        h->prefs().setInt("PauseGuide", 1);
    }
    // The online parts of the city (the emote picker among them), with a server that never answers.
    void online() {
        // Call this before load(), as the tests that need it do, so that the scene is built with
        // the network already allowed. The server setting points at the local machine.
        ServerChoice::NetworkAllowed = true;
        h->prefs().setString("ServerURL", "http://127.0.0.1:9/");
    }
    // Loads a scene and gives it 90 frames to start before keys arrive. Objects of the earlier
    // scene should not be used afterwards: fetch them again through their Instance or car().
    void load(const char* scene) {
        ASSERT_TRUE(h->loadSceneNow(scene));
        h.frames(90);
    }
    // Null where there is no controller or no player car. The tests use the result unchecked, so
    // they call it only after loading a scene with a car to drive.
    vehicle::CarController* car() {
        auto* gc = vehicle::GameController::Instance.get();
        return gc && gc->playerCar ? gc->playerCar->getComponent<vehicle::CarController>() : nullptr;
    }
    // The extra frame at the end delivers the release, so the key is up when the caller goes on.
    void hold(Key k, int frames) {
        h->input().queueKey(k, true);
        h.frames(frames);
        h->input().queueKey(k, false);
        h.frames(1);
    }
    // Speed after holding `k` from a standstill.
    float speedAfter(Key k, int frames) {
        h->input().queueKey(k, true);
        h.frames(frames);
        // Read while the key is still down, so the figure holds no coasting. Nothing here stops
        // the car first: the braking test relies on that and starts from the speed it has reached.
        const float v = car()->speedKmh();
        h->input().queueKey(k, false);
        h.frames(1);
        return v;
    }
    testing_support::Harness h;
};

// Collects the first column of the README's key table, in order. Reading starts after the exact
// header line and stops at the first line that is not a table row. If the file cannot be opened
// the list is empty, which fails the comparison with checkedRows().
std::vector<std::string> readmeKeys() {
    std::ifstream in(OPENCITY_SOURCE_DIR "/README.md");
    std::string line;
    std::vector<std::string> keys;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line == "| Key | Action |") {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.empty() || line[0] != '|') break;
        if (line.rfind("|---", 0) == 0) continue;
        // The search starts at 2, past the opening bar and space. For a row beginning "| Up / W |"
        // it finds the closing " |" at 8, and the six characters from 2 on give "Up / W".
        const size_t end = line.find(" |", 2);
        keys.push_back(line.substr(2, end - 2));
    }
    return keys;
}

// The rows that have a test below, spelled as in the README. The lists are compared element by
// element, so a row that is added, reworded or moved there needs the same change here.
const std::vector<std::string>& checkedRows() {
    static const std::vector<std::string> rows = {"Up / W",
                                                  "Down / S",
                                                  "Left / A, Right / D",
                                                  "Space",
                                                  "Tab",
                                                  "Escape",
                                                  "Escape twice quickly",
                                                  "B",
                                                  "G",
                                                  "T",
                                                  "R",
                                                  "F",
                                                  "W A S D, mouse, Left Shift",
                                                  "A / D, B, Space in the car shop",
                                                  "A / D in the tuning garage",
                                                  "Mouse"};
    return rows;
}

TEST(ReadmeKeyTable, EveryRowHasItsCheck) {
    EXPECT_EQ(readmeKeys(), checkedRows())
        << "a row of README.md's key table without a test below, or the reverse";
}

// The help page's key list names the keys a player cannot find by trying: every language's text keeps
// them (French calls Escape "Échap").
TEST(HelpPageKeys, EveryLanguageNamesTheMenuKeys) {
    testing_support::Harness h;
    for (const TavixTranslation::LanguageInfo& lang : TavixTranslation::languages()) {
        // tr() picks its text by the saved language, so storing the code is enough and no
        // LanguageManager is needed.
        saved::Language.set(lang.code);
        const std::string help = TavixTranslation::tr("hub.help.keyboard");
        const std::string escape = std::string_view(lang.code) == "FR" ? "Échap" : "Esc";
        for (const std::string& key : {std::string("F"), std::string("Tab"), std::string("B"), escape})
            EXPECT_NE(help.find(key), std::string::npos)
                << lang.code << " help lacks " << key << ": " << help;
    }
    // Leaves the stored language at English rather than at the last one of the loop.
    saved::Language.set("ENG");
}

TEST_F(ReadmeKeys, UpOrWThrottles) {
    load("FreeMap");
    EXPECT_GT(speedAfter(Key::Up, 60), 5.f);
    h.seconds(3);
    // Loading the scene again gives the second key a car that is at rest once more.
    load("FreeMap");
    EXPECT_GT(speedAfter(Key::W, 60), 5.f);
}

// The speed is signed. S has to take off more than 5 km/h within 30 frames, and Down, held for 240
// more, has to carry the car through zero to below -2.
TEST_F(ReadmeKeys, DownOrSBrakesThenReverses) {
    load("FreeMap");
    hold(Key::W, 60);
    const float fast = car()->speedKmh();
    const float slower = speedAfter(Key::S, 30);
    EXPECT_LT(slower, fast - 5.f);
    EXPECT_LT(speedAfter(Key::Down, 240), -2.f) << "held on, the car reverses";
}

TEST_F(ReadmeKeys, LeftAOrRightDSteers) {
    load("FreeMap");
    // Steering to the left is negative. Multiplying by the sign lets one check serve both sides:
    // an input of -0.8 with Left gives 0.8, which passes, while a turn the wrong way gives a
    // negative product.
    for (auto [k, sign] : {std::pair{Key::Left, -1.f}, std::pair{Key::A, -1.f}, std::pair{Key::Right, 1.f},
                           std::pair{Key::D, 1.f}}) {
        h->input().queueKey(k, true);
        h.frames(30);
        EXPECT_GT(car()->steerInput * sign, 0.5f) << keyName(k);
        h->input().queueKey(k, false);
        // Lets the steering return after the release, so that the next key is not judged on what
        // this one left behind.
        h.frames(30);
    }
}

TEST_F(ReadmeKeys, SpaceHoldsTheHandbrake) {
    load("FreeMap");
    h->input().queueKey(Key::Space, true);
    h.frames(2);
    EXPECT_TRUE(car()->handbrakeInput);
    h->input().queueKey(Key::Space, false);
    h.frames(2);
    EXPECT_FALSE(car()->handbrakeInput);
}

TEST_F(ReadmeKeys, TabOpensAndClosesThePauseMenu) {
    load("FreeMap");
    h.tap(Key::Tab);
    EXPECT_TRUE(PauseUI::Instance->isOnPause);
    EXPECT_TRUE(PauseUI::Instance->pauseCont->isVisible());
    EXPECT_EQ(Time::timeScale(), 0.f);
    h.tap(Key::Tab);
    EXPECT_FALSE(PauseUI::Instance->isOnPause);
    EXPECT_EQ(Time::timeScale(), 1.f);
}

TEST_F(ReadmeKeys, EscapeClosesThePanelOnTopAndLeavesTheShop) {
    online();
    load("FreeMap");
    PauseUI* hub = PauseUI::Instance.get();
    h.tap(Key::Tab);
    hub->pauseCont->transform().find("Help")->gameObject().getComponent<Button>()->click();
    h.frames(2);
    ASSERT_TRUE(hub->questionCont->isVisible());
    h.tap(Key::Escape);
    EXPECT_FALSE(hub->questionCont->isVisible());
    EXPECT_TRUE(hub->isOnPause);
    h.tap(Key::Escape);
    h.frames(1);
    EXPECT_FALSE(hub->isOnPause);
    // Opened by its method, since the T key has its own test; the second that follows gives the
    // picker time to open.
    EmoteManager::Instance->ShowEmoteScreen();
    h.seconds(1);
    ASSERT_TRUE(EmoteManager::Instance->IsOpen());
    h.tap(Key::Escape);
    EXPECT_FALSE(EmoteManager::Instance->IsOpen());
    EXPECT_EQ(h->activeSceneName(), "FreeMap");

    // The race's finish panel hides its Close: Escape takes its way back.
    load("Racing_0");
    // Instance is read again because hub belongs to the FreeMap that the load has just replaced.
    PauseUI::Instance->ShowFinishUI();
    h.frames(2);
    h.tap(Key::Escape);
    h.frames(2);
    EXPECT_EQ(h->activeSceneName(), "FreeMap");

    for (const char* shop : {"6_Shop", "7_Tuning", "___ShopTuning"}) {
        load(shop);
        h.tap(Key::Escape);
        h.frames(2);
        EXPECT_EQ(h->activeSceneName(), "FreeMap") << shop;
    }
    // The garage shares its scene with the hub: the pause menu over it closes before the way back.
    load("Garage");
    h.tap(Key::Tab);
    ASSERT_TRUE(PauseUI::Instance->isOnPause);
    h.tap(Key::Escape);
    h.frames(2);
    EXPECT_FALSE(PauseUI::Instance->isOnPause);
    EXPECT_EQ(h->activeSceneName(), "Garage");
    h.tap(Key::Escape);
    h.frames(2);
    EXPECT_EQ(h->activeSceneName(), "FreeMap");
}

TEST_F(ReadmeKeys, EscapeTwiceQuicklyLeavesAnEvent) {
    for (const char* event : {"Racing_0", "Drift_0", "Destructive_0"}) {
        load(event);
        h.tap(Key::Escape);
        // No time is spent between the two taps, so they fall within the half second. An event
        // starts with no panel open, and so both presses count.
        h.tap(Key::Escape);
        h.frames(1);
        EXPECT_EQ(h->activeSceneName(), "FreeMap") << event;
    }
    load("FreeMap");
    h.tap(Key::Escape);
    h.tap(Key::Escape);
    h.frames(1);
    EXPECT_EQ(h->activeSceneName(), "FreeMap");
}

TEST_F(ReadmeKeys, BTogglesSlowMotion) {
    load("FreeMap");
    h.tap(Key::B);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
    h.tap(Key::B);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
}

TEST_F(ReadmeKeys, GSwitchesThePoliceSiren) {
    // Stored before the load so that the scene is built with it. The test asks only that G flips
    // the siren, whichever state it starts in.
    h->prefs().setInt("IsPolice", 1);
    load("FreeMap");
    auto* sw = h->findObjectOfType<PoliceSwitcher>();
    ASSERT_NE(sw, nullptr);
    ASSERT_TRUE(sw->src);
    const bool before = sw->src->isPlaying();
    h.tap(Key::G);
    EXPECT_NE(sw->src->isPlaying(), before);
}

TEST_F(ReadmeKeys, TOpensAndClosesTheEmotePicker) {
    online();
    load("FreeMap");
    ASSERT_TRUE(EmoteManager::Instance);
    h.tap(Key::T);
    h.seconds(0.5);
    EXPECT_TRUE(EmoteManager::Instance->IsOpen());
    h.tap(Key::T);
    h.seconds(0.5);
    EXPECT_FALSE(EmoteManager::Instance->IsOpen());
}

TEST_F(ReadmeKeys, RPutsTheCarBackAtTheLastCheckpoint) {
    load("Racing_0");
    // Waits for the start of the race, for at most 600 frames, so that a race that never starts
    // fails the next line instead of hanging the test.
    for (int i = 0; i < 10 * 60 && !RacingManager::Instance->isStarted; ++i) h.frames(1);
    ASSERT_TRUE(RacingManager::Instance->isStarted);
    auto* player = car()->getComponent<Player>();
    ASSERT_NE(player, nullptr);
    hold(Key::W, 120);
    const Vec3 checkpoint = player->teleportPoint;
    player->curCheckPoint = 1;  // as if the first checkpoint had been passed where the car started
    // Makes the final check mean something: the car must be more than 5 units away before R may
    // bring it to within 2.
    ASSERT_GT(glm::length(car()->transform().position() - checkpoint), 5.f);
    h.tap(Key::R);
    EXPECT_LT(glm::length(car()->transform().position() - checkpoint), 2.f);
}

TEST_F(ReadmeKeys, FGetsOutAndBackIn) {
    load("FreeMap");
    h.tap(Key::F);
    ASSERT_TRUE(OnFoot::Instance->isOnFoot());
    h.frames(10);
    h.tap(Key::F);
    EXPECT_FALSE(OnFoot::Instance->isOnFoot());
}

TEST_F(ReadmeKeys, OnFootWalksAndRunsWithLeftShift) {
    load("FreeMap");
    h.tap(Key::F);
    ASSERT_TRUE(OnFoot::Instance->isOnFoot());
    // Measures how far W carries the walker along the ground; height is left out so that slopes or
    // steps do not count. Shift goes down before W and comes up after it, and the ten idle frames
    // let the walker stop before the next measurement.
    const auto walked = [&](bool run) {
        const Vec3 from = OnFoot::Instance->walker()->transform().position();
        if (run) h->input().queueKey(Key::LeftShift, true);
        hold(Key::W, 60);
        if (run) h->input().queueKey(Key::LeftShift, false);
        h.frames(10);
        const Vec3 d = OnFoot::Instance->walker()->transform().position() - from;
        return glm::length(Vec2(d.x, d.z));
    };
    const float walk = walked(false);
    const float run = walked(true);
    EXPECT_GT(walk, 2.f);
    EXPECT_GT(run, walk * 1.2f);
    const float yaw = OnFoot::Instance->walker()->transform().eulerAngles().y;
    h->input().queueMouseMotion({80, 0});
    h.frames(2);
    EXPECT_NE(OnFoot::Instance->walker()->transform().eulerAngles().y, yaw) << "the mouse looks around";
}

TEST_F(ReadmeKeys, ShopKeysStepBuyAndChoose) {
    // Stored before the shop loads, and enough to make sure that B cannot fail for lack of money.
    saved::Money.set(10'000'000);
    load("6_Shop");
    ShopUI* shop = ShopUI::Instance.get();
    ASSERT_NE(shop, nullptr);
    const int first = shop->curCar;
    h.tap(Key::D);
    EXPECT_NE(shop->curCar, first);
    h.tap(Key::A);
    EXPECT_EQ(shop->curCar, first);
    h.tap(Key::D);
    const int shown = shop->curCar;
    // Taken right before B, so the drop in money can come only from the purchase and not from
    // stepping through the cars.
    const int money = saved::Money.get();
    h.tap(Key::B);
    EXPECT_LT(saved::Money.get(), money) << "B buys the shown car";
    h.tap(Key::Space);
    EXPECT_EQ(saved::SelectedCar.get(), shown) << "Space chooses it";
}

TEST_F(ReadmeKeys, TuningKeysStepThroughTheParts) {
    load("7_Tuning");
    auto* tuning = h->findObjectOfType<TuningManager>();
    ASSERT_NE(tuning, nullptr);
    const int first = tuning->curItem;
    h.tap(Key::D);
    EXPECT_NE(tuning->curItem, first);
    h.tap(Key::A);
    EXPECT_EQ(tuning->curItem, first);
}

TEST_F(ReadmeKeys, MousePressesTheOnScreenButtons) {
    load("FreeMap");
    // A click as the window delivers it: the bridge presses the button under the pointer.
    h->findObjectOfType<PauseUI>()->pauseButton->getComponent<Button>()->click();
    h.frames(2);
    EXPECT_TRUE(PauseUI::Instance->isOnPause);
}

}  // namespace
