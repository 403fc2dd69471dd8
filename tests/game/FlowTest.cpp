/*
 * Runs the game's flow from launch to driving: which scene a launch ends in, how the menu and car
 * picker store a choice, how the spawner turns that choice into the player's car, and how triggers
 * and buttons lead to other scenes. The stored preferences tie these steps together, since one
 * component writes a key such as SelectedCar or BoughtCar and another reads it later. LaunchTest
 * uses the real scene list, while the other fixtures build small worlds by hand. Those builds fill
 * in component fields before the build scope closes, and scene changes asked for by a component
 * are checked after a frame has run.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/base/PrefsStore.h"
#include "engine/components/AudioSystem.h"
#include "engine/components/Collider.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/World.h"
#include "game/flow/BotsManager.h"
#include "game/flow/CarSelector.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/MainMenu.h"
#include "game/flow/RandomCar.h"
#include "game/flow/SavedData.h"
#include "game/flow/SceneLoad.h"
#include "game/flow/WheelSpawner.h"
#include "game/localization/LanguageManager.h"
#include "game/missions/GuideSystem.h"
#include "game/services/AdsManager.h"
#include "game/services/GameAnalytics.h"
#include "game/shop/ShopUI.h"
#include "game/shop/TuningManager.h"
#include "scenes/CarCatalog.h"
#include "scenes/Scenes.h"
#include "tests/support/FakeAnalytics.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

using namespace engine;

namespace {

// The game's real scene list, started from the launch scene.
class LaunchTest : public ::testing::Test {
protected:
    // The fake analytics client goes in before a scene is loaded, so the level start sent during
    // the launch is recorded too.
    void SetUp() override {
        scenes::registerScenes(h->sceneList());
        analytics = testing_support::FakeAnalyticsClient::installReady();
    }
    // The level starts reported, in order (ad impressions left out).
    std::vector<std::string> levelStarts() const {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match at the start of the name and nowhere else,
        // so this is a prefix test.
        for (const auto& name : analytics->names())
            if (name.rfind("StartLevel", 0) == 0) out.push_back(name);
        return out;
    }
    // Loads scene 0, which moves on by itself: after the three frames the active scene is the one
    // the launcher chose, 1 or 8. The method returns void because ASSERT_TRUE needs that.
    void launch() {
        ASSERT_TRUE(h->loadSceneNow(0));
        h.frames(3);
    }
    testing_support::Harness h;
    std::shared_ptr<testing_support::FakeAnalyticsClient> analytics;
};

// The test writes nothing to the store beforehand, so the values read below come from the launch
// or from the defaults of the store.
TEST_F(LaunchTest, EmptyStoreTakesTheFirstRunPathAndWritesFirstLaunchSettings) {
    launch();
    EXPECT_EQ(h->activeSceneIndex(), 1);
    EXPECT_EQ(h->prefs().getInt("PostProcessing"), 1);
    EXPECT_EQ(h->prefs().getFloat("ViewDistance"), 200.f);
    ASSERT_TRUE(Analytics::GameAnalytics::gameAnalytics);
    // The first run is reported once, as level 0, although the active scene is 1. The city launch
    // reports 8, which is also its scene index.
    EXPECT_EQ(levelStarts(), (std::vector<std::string>{"StartLevel0"}));
    // The menu of the first-run scene marks the first run as done.
    EXPECT_EQ(h->prefs().getInt("FirstCome"), 1);
    // Empty store: car 0, balance 0.
    ASSERT_TRUE(CarSpawner::Instance);
    EXPECT_EQ(CarSpawner::Instance->_selectedCar, 0);
    EXPECT_EQ(h->prefs().getInt("Money"), 0);
}

// Two components want the time scale: the guide holds it at 0 while its hint shows, and MenuTest
// shows the menu's start setting it to 1. On a first run the guide has to win until HideGuide is
// called.
TEST_F(LaunchTest, FirstRunOpensWithTheDrivingHintAndThePauseHoldsOverTheMenu) {
    launch();
    ASSERT_TRUE(GuideSystem::Instance);
    ASSERT_FALSE(GuideSystem::Instance->guideCont.empty());
    EXPECT_TRUE(GuideSystem::Instance->guideCont[0]->isVisible());
    EXPECT_EQ(Time::timeScale(), 0.f) << "the menu's start does not unpause behind the hint";
    GuideSystem::Instance->HideGuide();
    EXPECT_EQ(Time::timeScale(), 1.f);
}

// One state of the store and the scene a launch from it must end in. The setup function gets the
// store before the launch, so it can write a value of a chosen type or leave the key out.
struct FirstComeCase {
    const char* name;
    std::function<void(PrefsStore&)> setup;
    int expectedScene;
};

// Adds a parameter to LaunchTest, so the cases run on the real scene list with the same SetUp and
// launch.
class FirstComeTest : public LaunchTest, public ::testing::WithParamInterface<FirstComeCase> {};

TEST_P(FirstComeTest, LauncherFollowsFirstCome) {
    GetParam().setup(h->prefs());
    launch();
    EXPECT_EQ(h->activeSceneIndex(), GetParam().expectedScene);
}

// An integer other than 0 leads to the city, so 7 counts as 1 does. The float 1.0 ends in scene 1
// like a missing key, because a value stored under another type is not taken as the integer.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstComeTest,
    ::testing::Values(FirstComeCase{"absent", [](PrefsStore&) {}, 1},
                      FirstComeCase{"one", [](PrefsStore& p) { p.setInt("FirstCome", 1); }, 8},
                      FirstComeCase{"zero", [](PrefsStore& p) { p.setInt("FirstCome", 0); }, 1},
                      FirstComeCase{"seven", [](PrefsStore& p) { p.setInt("FirstCome", 7); }, 8},
                      FirstComeCase{"float", [](PrefsStore& p) { p.setFloat("FirstCome", 1.f); }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchTest, CityLaunchReportsLevel8AndSurvivorsStaySingle) {
    h->prefs().setInt("FirstCome", 1);
    launch();
    EXPECT_EQ(h->activeSceneName(), "FreeMap");
    EXPECT_EQ(levelStarts(), (std::vector<std::string>{"StartLevel8"}));
    // Back to the launch scene: its second analytics and ads objects destroy themselves.
    SceneManager::loadScene(0);
    // These frames carry out the requested load and then the launcher's own move to scene 8, as
    // FirstCome is still 1. The analytics and ads objects from the first launch live through both
    // changes, so a count of 1 means the new pair has gone.
    h.frames(3);
    EXPECT_EQ(h->findObjectsOfType<Analytics::GameAnalytics>().size(), 1u);
    EXPECT_EQ(h->findObjectsOfType<AdsManager>().size(), 1u);
    EXPECT_EQ(h->activeSceneIndex(), 8);
}

TEST_F(LaunchTest, SelectedCarIsSpawnedOnAStartPointAndHandedToTheVehiclePackage) {
    h->prefs().setInt("FirstCome", 1);
    h->prefs().setInt("SelectedCar", 3);
    launch();
    ASSERT_TRUE(CarSpawner::Instance);
    auto* spawner = CarSpawner::Instance.get();
    ASSERT_TRUE(spawner->playerCar);
    EXPECT_EQ(spawner->playerCar->name(), scenes::carDesigns()[3].name);
    // The spawner picks among the start points, and pos is the index it picked, so the check holds
    // for whichever one it was. The half metre below leaves room for movement in the frames since
    // the spawn.
    const Vec3 start = spawner->startPos[static_cast<size_t>(spawner->pos)]->position();
    EXPECT_LT(glm::distance(spawner->playerCar->transform().position(), start), 0.5f);
    ASSERT_TRUE(vehicle::GameController::Instance);
    EXPECT_EQ(vehicle::GameController::Instance->playerCar.get(),
              spawner->playerCar->getComponent<vehicle::CarController>());
}

TEST_F(LaunchTest, StoredCarIndexOutsideTheListFallsBackToCarZero) {
    h->prefs().setInt("FirstCome", 1);
    h->prefs().setInt("SelectedCar", 99);
    launch();
    // The fallback is reported, not silent: 99 logs an error and car 0 is spawned in its place.
    EXPECT_TRUE(h.loggedError("outside the car list"));
    ASSERT_TRUE(CarSpawner::Instance->playerCar);
    EXPECT_EQ(CarSpawner::Instance->playerCar->name(), scenes::carDesigns()[0].name);
    EXPECT_EQ(h->prefs().getInt("SelectedCar"), 99) << "the stored value is left as it was";
}

// In the first-run lot: the picker's buttons swap the player's car, and the unlocked car loses its lock.
TEST_F(LaunchTest, PickingACarInTheFirstRunLotSwapsThePlayersCar) {
    launch();
    ASSERT_EQ(h->activeSceneIndex(), 1);
    // Looks the button up by name at the time of the click and then runs two frames, so that a car
    // swap is finished before the test counts the cars or reads their names.
    auto click = [&](const char* name) {
        GameObject* go = GameObject::find(name);
        ASSERT_TRUE(go) << name;
        go->getComponent<Button>()->click();
        h.frames(2);
    };
    auto label = [&](const char* name) { return GameObject::find(name)->getComponent<Text>()->text; };
    EXPECT_EQ(label("Car4"), scenes::carDesigns()[4].name + " (locked)");
    EXPECT_EQ(label("Car2"), scenes::carDesigns()[2].name);
    click("Car2");
    ASSERT_TRUE(CarSpawner::Instance->playerCar);
    EXPECT_EQ(CarSpawner::Instance->playerCar->name(), scenes::carDesigns()[2].name);
    EXPECT_EQ(h->findObjectsOfType<vehicle::CarController>().size(), 1u) << "the old car is gone";
    EXPECT_EQ(vehicle::GameController::Instance->playerCar.get(),
              CarSpawner::Instance->playerCar->getComponent<vehicle::CarController>());
    // Car 4 is still locked, so this click may change the message and nothing else; the check for
    // car 2 after the language changes proves that the player's car stayed.
    click("Car4");
    EXPECT_EQ(label("PickerMessage"), scenes::carDesigns()[4].name + " is locked: unlock it first.");
    // A language picked meanwhile relabels the picker and the side at once.
    ASSERT_TRUE(TavixTranslation::LanguageManager::Instance);
    // No frame runs between the change and the reads below, so the labels must be rewritten within
    // the call itself.
    TavixTranslation::LanguageManager::Instance->ChangeLanguage("DE");
    EXPECT_EQ(label("Car4"), scenes::carDesigns()[4].name + " (gesperrt)");
    EXPECT_EQ(label("Unlock"), scenes::carDesigns()[4].name + " freischalten");
    // The side comes from a saved setting, so the expected text is chosen from that setting
    // instead of assuming one.
    EXPECT_EQ(label("Side"), saved::IsPolice.isOn() ? "Du spielst die Polizei" : "Du spielst einen Räuber");
    TavixTranslation::LanguageManager::Instance->ChangeLanguage("ENG");
    EXPECT_EQ(CarSpawner::Instance->playerCar->name(), scenes::carDesigns()[2].name);
    // Unlocking does two things at once: it removes the lock from the label and makes car 4 the
    // player's car, with no second click on Car4.
    click("Unlock");
    EXPECT_EQ(label("Car4"), scenes::carDesigns()[4].name);
    EXPECT_EQ(CarSpawner::Instance->playerCar->name(), scenes::carDesigns()[4].name);
    EXPECT_TRUE(GameObject::find("Check4")->activeSelf());
    // The mark of a car that is not selected is inactive, and the lookup by name passes over
    // inactive objects, so finding nothing means the mark is off.
    EXPECT_FALSE(GameObject::find("Check2"));
}

TEST_F(LaunchTest, EveryNamedSceneLoads) {
    // Begins in the city, so the first load in the loop already replaces a running scene.
    h->loadSceneNow(8);
    for (const char* name :
         {"3_Free-Race", "4_FreeShop", "5_FreeTuning", "6_Shop", "7_Tuning", "FreeMap", "___ShopTuning",
          "Racing_1", "Drift_0", "Destructive_1", "Drift1", "Destruction2"}) {
        ASSERT_TRUE(SceneManager::loadScene(name)) << name;
        h.frames(2);
        EXPECT_EQ(h->activeSceneName(), name);
        const std::string scene = name;
        // The kind of scene decides what proves that it was built: a showroom has a ShopUI, a
        // garage a TuningManager, and the rest must have a spawner that made a car. The continue
        // keeps shops and garages away from the spawner checks.
        if (scene == "4_FreeShop" || scene == "6_Shop" || scene == "___ShopTuning") {
            EXPECT_TRUE(ShopUI::Instance) << name << " is a showroom";
            continue;
        }
        if (scene == "5_FreeTuning" || scene == "7_Tuning") {
            EXPECT_TRUE(TuningManager::Instance) << name << " is a tuning garage";
            continue;
        }
        ASSERT_TRUE(CarSpawner::Instance) << name << " has a spawner";
        EXPECT_TRUE(CarSpawner::Instance->playerCar) << name << " spawned a car";
    }
    // The launcher tests expect scenes 1 and 8 by number, so these two names have to keep their
    // places in the list.
    EXPECT_EQ(h->sceneList().byName("FreeMap")->buildIndex, 8);
    EXPECT_EQ(h->sceneList().byIndex(1)->name, "FirstRun");
}

// A small scene: one or more start points and a spawner over a plain box car.
class SpawnerTest : public ::testing::Test {
protected:
    // A prefab is a name and a function that fills a new object. The box is 1 high with its centre
    // at 0.5, so it reaches from 0 to 1 and the car's origin lies at its underside, level with the
    // ground when placed at height 0.
    static Prefab boxCar(const std::string& name) {
        return {name, [](GameObject& g) {
                    g.addComponent<Rigidbody>()->setMass(1000);
                    auto* box = g.addComponent<BoxCollider>();
                    box->setSize({2, 1, 4});
                    box->setCenter({0, 0.5f, 0});
                    g.addComponent<vehicle::CarController>();
                }};
    }
    // Returns a spawner that has already done its work. Its car list and start points are assigned
    // after addComponent, which is in time because the spawn happens when the build scope closes
    // on return.
    CarSpawner* build(int startPoints) {
        World::BuildScope scope(h.world());
        auto* ground = GameObject::create("Ground");
        ground->addComponent<BoxCollider>()->setSize({200, 1, 200});
        // The ground is 1 thick, so a centre at -0.5 puts its top at height 0, where the start
        // points are.
        ground->transform().setPosition({0, -0.5f, 0});
        std::vector<Transform*> points;
        for (int i = 0; i < startPoints; ++i) {
            auto* p = GameObject::create("Start" + std::to_string(i));
            p->transform().setPosition({static_cast<float>(i) * 20.f, 0.f, 5.f});
            // The turn differs from the default, so a car that ignored its start point's rotation
            // would show 0 degrees and not 90.
            p->transform().setEulerAngles({0, 90, 0});
            points.push_back(&p->transform());
        }
        auto* s = GameObject::create("Spawner")->addComponent<CarSpawner>();
        s->car = {boxCar("car0"), boxCar("car1")};
        s->startPos = points;
        return s;
    }
    testing_support::Harness h;
};

TEST_F(SpawnerTest, SpawnsAtOnceAsAChildOfTheStartTransform) {
    auto* s = build(1);
    ASSERT_TRUE(s->playerCar) << "spawned when created, before the first frame";
    EXPECT_EQ(s->playerCar->transform().parent(), s->startPos[0]);
    EXPECT_NEAR(s->playerCar->transform().eulerAngles().y, 90.f, 1e-3f);
    EXPECT_EQ(s->pos, 0);
}

TEST_F(SpawnerTest, SeveralStartPointsAreAllUsedAcrossLaunches) {
    std::set<int> used;
    // Each pass is one launch with its own seed, and the loop ends early once three different
    // points were used. With an even draw, the chance that a given point is missed 40 times is
    // (2/3)^40, less than one in ten million.
    for (uint64_t seed = 1; seed <= 40 && used.size() < 3; ++seed) {
        // The restart brings a new world with the new seed, so the start points and the spawner
        // have to be built again in each pass.
        h.restart(WorldConfig{.seed = seed});
        CarSpawner* s;
        {
            World::BuildScope scope(h.world());
            std::vector<Transform*> points;
            for (int i = 0; i < 3; ++i) points.push_back(&GameObject::create("S")->transform());
            s = GameObject::create("Spawner")->addComponent<CarSpawner>();
            s->car = {boxCar("c")};
            s->startPos = points;
        }
        used.insert(s->pos);
    }
    EXPECT_EQ(used, (std::set<int>{0, 1, 2}));
}

TEST_F(SpawnerTest, NoStartPointsOrEmptyCarListLogAndSpawnNothing) {
    CarSpawner* s;
    {
        World::BuildScope scope(h.world());
        s = GameObject::create("Spawner")->addComponent<CarSpawner>();
        s->car = {boxCar("c")};
    }
    // The spawner has a car to spawn but no place for it, so it logs the error and leaves
    // playerCar empty.
    EXPECT_FALSE(s->playerCar);
    EXPECT_TRUE(h.loggedError("no start transforms"));
    // Ten frames go past the fourth to seventh, in which a spawner that has a car puts it back on
    // its start point.
    h.frames(10);  // and nothing breaks later
}

// Pushes the player's car a metre sideways in every frame update and records, after the spawner's
// routine ran, whether the car stood on its start point.
struct Pusher : Component {
    // Must be set before the first frame: lateUpdate reads the first start point and the car, so
    // the spawner has to have both.
    CarSpawner* spawner = nullptr;
    std::vector<bool> atStart;
    void update() override {
        if (spawner->playerCar) spawner->playerCar->transform().translate({1, 0, 0});
    }
    // Runs after the updates of the same frame, so a car that is within a millimetre of its start
    // here was put back after the push.
    void lateUpdate() override {
        const Vec3 start = spawner->startPos[0]->position();
        atStart.push_back(glm::distance(spawner->playerCar->transform().position(), start) < 1e-3f);
    }
};

TEST_F(SpawnerTest, CarIsPutBackOnTheFourthToSeventhFrames) {
    auto* s = build(1);
    auto* pusher = GameObject::create("Pusher")->addComponent<Pusher>();
    pusher->spawner = s;
    // The car is 1, 2 and 3 metres off in the first three frames. In frames four to seven it is
    // pushed and put back within the frame, and then it drifts again, 1 metre in the eighth and 2
    // in the ninth.
    h.frames(9);
    EXPECT_EQ(pusher->atStart,
              (std::vector<bool>{false, false, false, true, true, true, true, false, false}));
    // The test makes no GameController itself, yet one must exist by now and hold the spawner's
    // car.
    ASSERT_TRUE(vehicle::GameController::Instance);
    EXPECT_EQ(vehicle::GameController::Instance->playerCar.get(),
              s->playerCar->getComponent<vehicle::CarController>());
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.addScene(1, "First", [](World&) {});
        h.addScene(5, "Five", [](World&) {});
        // This scene has -1 for its index and is reached by name, as the menu's NextLevel does.
        h.addScene(-1, "3_Free-Race", [](World&) {});
        // The scope stays open to the end of SetUp, so the menu and the picker have their fields
        // filled before they come to life.
        World::BuildScope scope(h.world());
        auto* go = GameObject::create("Menu");
        menu = go->addComponent<MainMenu>();
        picker = go->addComponent<CarSelector>();
        // Cars 2 and 4 begin locked. The tests use 2 as the car that stays locked and 4 as the one
        // UnlockCar opens.
        picker->isFree = {true, true, false, true, false};
        picker->carNames = {"Hatch", "Sedan", "Coupe", "Muscle", "Roadster"};
        for (size_t i = 0; i < 5; ++i) {
            picker->check[i] = GameObject::create("check" + std::to_string(i));
            picker->carLabels[i] = GameObject::create("label" + std::to_string(i))->addComponent<Text>();
        }
        picker->messageText = GameObject::create("message")->addComponent<Text>();
        menu->slider = go->addComponent<Slider>();
        menu->volumeText = go->addComponent<Text>();
        GameObject::create("Ads")->addComponent<AdsManager>();
    }
    // Gives the marks in car order, so one comparison covers both the mark that should show and
    // those that should not.
    std::vector<bool> checks() const {
        std::vector<bool> v;
        for (auto& c : picker->check) v.push_back(c->activeSelf());
        return v;
    }
    testing_support::Harness h;
    MainMenu* menu = nullptr;
    CarSelector* picker = nullptr;
};

TEST_F(MenuTest, CreationMarksFirstRunAndStartAppliesStoredVolume) {
    EXPECT_EQ(h->prefs().getInt("FirstCome"), 1);
    // The menu was created in SetUp, but its start waits for the first frame, so a volume stored
    // now is still picked up. Gravity and time scale get odd values here to show that start sets
    // them back.
    h->prefs().setFloat("Volume", 0.8f);
    Physics::setGravity({0, -2, 0});
    Time::setTimeScale(0.3f);
    h.frames(1);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.8f);
    EXPECT_EQ(Physics::gravity(), Vec3(0, -9.8f, 0));
    EXPECT_EQ(Time::timeScale(), 1.f);
    EXPECT_EQ(menu->volumeText->text, "80");
}

TEST_F(MenuTest, SetVolumeShowsPercentAndStores) {
    h.frames(1);
    // The percentage is cut off, not rounded: 45.6 shows as 45, while the exact 0.456 is stored
    // and applied.
    menu->SetVolume(0.456f);
    EXPECT_EQ(menu->volumeText->text, "45");
    EXPECT_FLOAT_EQ(h->prefs().getFloat("Volume"), 0.456f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.456f);
}

TEST_F(MenuTest, NextLevelAndChoseLevelLoadScenes) {
    // Creating the menu already wrote this key, so it is removed to prove that NextLevel writes it
    // as well.
    h->prefs().deleteKey("FirstCome");
    menu->NextLevel();
    EXPECT_EQ(h->prefs().getInt("FirstCome"), 1);
    h.frames(1);
    EXPECT_EQ(h->activeSceneName(), "3_Free-Race");
    // The menu went with the old scene; ChoseLevel on a fresh one.
    auto* m = GameObject::create("m")->addComponent<MainMenu>();
    m->ChoseLevel(5);
    h.frames(1);
    EXPECT_EQ(h->activeSceneIndex(), 5);
}

TEST_F(MenuTest, PickerMarksTheStoredSelectionAndKeepsIt) {
    struct Case {
        int stored;
        std::vector<bool> marks;
    };
    // A car bought in the shop, outside the picker, has no mark.
    for (const Case& c :
         {Case{3, {false, false, false, true, false}}, Case{0, {true, false, false, false, false}},
          Case{9, {false, false, false, false, false}}}) {
        h->prefs().setInt("SelectedCar", c.stored);
        // Calling start directly makes the same picker read the store again for each case. The
        // stored 9 is beyond the five cars: no mark shows, but the index is kept in both the
        // picker and the store.
        picker->start();
        EXPECT_EQ(checks(), c.marks) << "stored " << c.stored;
        EXPECT_EQ(h->prefs().getInt("SelectedCar"), c.stored);
        EXPECT_EQ(picker->selectedCar, c.stored);
    }
    // BoughtCar was not stored in this test, so start has left car 4 locked.
    EXPECT_FALSE(picker->isFree[4]);
}

TEST_F(MenuTest, ChoosingFreeAndLockedCars) {
    h.frames(1);
    picker->ChoseCar(3);
    EXPECT_EQ(h->prefs().getInt("SelectedCar"), 3);
    EXPECT_EQ(picker->selectedCar, 3);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, false, true, false}));
    EXPECT_EQ(picker->messageText->text, "Muscle selected");
    picker->ChoseCar(2);  // locked: asks for the rewarded-car ad, changes nothing, says why
    EXPECT_EQ(AdsManager::Instance->activeAdType, AdType::RewardedCar);
    EXPECT_EQ(AdsManager::Instance->requests, 1);
    EXPECT_EQ(h->prefs().getInt("SelectedCar"), 3);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, false, true, false}));
    EXPECT_EQ(picker->messageText->text, "Coupe is locked: unlock it first.");
    // There are five cars, 0 to 4, so 7 is reported as an error.
    picker->ChoseCar(7);
    EXPECT_TRUE(h.loggedError("no car 7"));
}

TEST_F(MenuTest, UnlockSelectsCarFourEvenAfterAnotherPickAndMovesTheMark) {
    h.frames(1);
    EXPECT_EQ(picker->carLabels[4]->text, "Roadster (locked)");
    EXPECT_EQ(picker->carLabels[2]->text, "Coupe (locked)");
    EXPECT_EQ(picker->carLabels[1]->text, "Sedan");
    picker->ChoseCar(1);
    // Car 1 was picked just before, yet the unlock selects car 4 and moves the mark there.
    // BoughtCar is stored as well, so the car stays free when a later picker starts.
    picker->UnlockCar();
    EXPECT_EQ(h->prefs().getInt("BoughtCar"), 1);
    EXPECT_EQ(h->prefs().getInt("SelectedCar"), 4);
    EXPECT_EQ(picker->selectedCar, 4);
    EXPECT_TRUE(picker->isFree[4]);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(picker->carLabels[4]->text, "Roadster");
    EXPECT_EQ(picker->messageText->text, "Roadster unlocked and selected");
    picker->ChoseCar(4);
    // The count covers the whole test, so neither UnlockCar nor the picks of cars 1 and 4 asked
    // for an ad.
    EXPECT_EQ(AdsManager::Instance->requests, 0) << "an unlocked car is picked without an ad";
}

TEST(BoughtCarTest, UnlockedCarIsFreeAtNextStart) {
    testing_support::Harness h;
    // The flag is stored before the picker exists, as it would be after an unlock in an earlier
    // run, and it is the one thing this picker is given.
    h->prefs().setInt("BoughtCar", 1);
    CarSelector* p;
    {
        World::BuildScope scope(h.world());
        p = GameObject::create("p")->addComponent<CarSelector>();
    }
    h.frames(1);
    EXPECT_TRUE(p->isFree[4]);
}

TEST(SceneTriggerTest, ThePlayersCarEnteringLoadsShopOrTuningOtherCarsDoNot) {
    for (bool shop : {true, false}) {
        testing_support::Harness h;
        h.addScene(6, "6_Shop", [](World&) {});
        h.addScene(7, "7_Tuning", [](World&) {});
        vehicle::GameController* gc = nullptr;
        // Drops a car from height 6 onto the trigger, whose top is at 2. A fall of 4 metres at 9.8
        // m/s² takes about 0.9 seconds, so the 1.5 seconds run after each drop are enough to reach
        // it.
        const auto dropCar = [&](const char* name) {
            World::BuildScope scope(h.world());
            auto* car = GameObject::create(name);
            car->transform().setPosition({0, 6, 0});
            car->addComponent<Rigidbody>();
            auto* controller = car->addComponent<vehicle::CarController>();
            // The collider sits on a child, the controller on its parent.
            auto* part = GameObject::create("Part", &car->transform());
            part->addComponent<BoxCollider>();
            return controller;
        };
        {
            World::BuildScope scope(h.world());
            gc = GameObject::create("GameController")->addComponent<vehicle::GameController>();
            auto* trigger = GameObject::create("Entrance");
            auto* box = trigger->addComponent<BoxCollider>();
            box->setSize({4, 4, 4});
            box->setTrigger(true);
            trigger->addComponent<SceneLoad>()->shop = shop;
            // A plain falling box first: no car controller, no load.
            auto* rock = GameObject::create("Rock");
            rock->transform().setPosition({0, 3, 0});
            rock->addComponent<Rigidbody>();
            rock->addComponent<BoxCollider>()->setSize({0.5f, 0.5f, 0.5f});
        }
        h.seconds(1.0);
        // No scene has been loaded in this world, so the index is still -1; any other value would
        // mean that the trigger had fired.
        EXPECT_EQ(h->activeSceneIndex(), -1) << "a non-car does not open anything";
        dropCar("Traffic");
        h.seconds(1.5);
        EXPECT_EQ(h->activeSceneIndex(), -1) << "a car that is not the player's does not either";
        // The car is made and selected before time runs on, so it is already the player's when it
        // falls into the trigger. The traffic car has dropped about 11 metres by then, to roughly
        // -5, and is below the box.
        gc->selectPlayerCar(dropCar("Player"));
        h.seconds(1.5);
        EXPECT_EQ(h->activeSceneIndex(), shop ? 6 : 7);
    }
}

TEST(SceneButtonsTest, FreeTuningAndFreeMap) {
    testing_support::Harness h;
    h.addScene(5, "5_FreeTuning", [](World&) {});
    h.addScene(8, "FreeMap", [](World&) {});
    auto* s = GameObject::create("s")->addComponent<SceneLoad>();
    s->FreeTuning();
    h.frames(1);
    EXPECT_EQ(h->activeSceneIndex(), 5);
    // The first SceneLoad went with the scene it was made in, so the second button needs a new
    // one.
    s = GameObject::create("s")->addComponent<SceneLoad>();
    s->FreeMap();
    h.frames(1);
    EXPECT_EQ(h->activeSceneIndex(), 8);
}

TEST(BotsManagerTest, PlayerMeetsTheOtherSide) {
    // Just the value 1 makes the player police and brings out the robbers; 2 is treated like 0 and
    // brings out the police.
    for (int isPolice : {0, 1, 2}) {
        testing_support::Harness h;
        h->prefs().setInt("IsPolice", isPolice);
        auto* police = GameObject::create("police");
        auto* robbers = GameObject::create("robbers");
        {
            World::BuildScope scope(h.world());
            auto* m = GameObject::create("m")->addComponent<BotsManager>();
            m->botsPolice = police;
            m->botsRobbers = robbers;
        }
        h.frames(1);
        EXPECT_EQ(robbers->activeSelf(), isPolice == 1);
        EXPECT_EQ(police->activeSelf(), isPolice != 1);
    }
}

TEST(RandomCarTest, ShowsExactlyOneAndEachCanBeChosen) {
    std::set<size_t> shown;
    // One world per seed: the inner count proves that a single car shows in each, and the set
    // gathers which ones were shown, so that after 30 seeds each of the three has had a turn.
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        testing_support::Harness h(WorldConfig{.seed = seed});
        RandomCar* r;
        {
            World::BuildScope scope(h.world());
            r = GameObject::create("r")->addComponent<RandomCar>();
            for (int i = 0; i < 3; ++i) r->car.emplace_back(GameObject::create("c" + std::to_string(i)));
        }
        h.frames(1);
        size_t active = 0;
        for (size_t i = 0; i < r->car.size(); ++i)
            if (r->car[i]->activeSelf()) {
                ++active;
                shown.insert(i);
            }
        EXPECT_EQ(active, 1u);
    }
    EXPECT_EQ(shown.size(), 3u);
}

TEST(WheelSpawnerTest, EveryWheelOnEverySpawnPoint) {
    testing_support::Harness h;
    WheelSpawner* w;
    {
        World::BuildScope scope(h.world());
        w = GameObject::create("w")->addComponent<WheelSpawner>();
        for (int i = 0; i < 4; ++i) w->spawnPoints.push_back(&GameObject::create("p")->transform());
        // The prefabs add nothing to their objects, because the test tells the wheels apart by
        // name and by their order under the spawn point.
        for (const char* n : {"sport", "offroad"}) w->wheels.push_back({n, [](GameObject&) {}});
    }
    // No frame has run, so the wheels must have been made when the build scope closed, in the
    // order of the wheel list.
    for (Transform* p : w->spawnPoints) {
        ASSERT_EQ(p->childCount(), 2u);
        EXPECT_EQ(p->child(0)->gameObject().name(), "sport");
        EXPECT_EQ(p->child(1)->gameObject().name(), "offroad");
    }
}

}  // namespace
