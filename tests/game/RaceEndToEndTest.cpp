#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/base/PrefsStore.h"
#include "engine/components/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/FinishUI.h"
#include "game/events/Player.h"
#include "game/events/RacingManager.h"
#include "game/events/TimerCounter.h"
#include "game/flow/Autopilot.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/MainMenu.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/localization/Tr.h"
#include "game/services/AdsManager.h"
#include "game/settings/GlobalVolumeManager.h"
#include "game/shop/RewardButton.h"
#include "scenes/RaceTracks.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"

using namespace engine;

namespace {

constexpr int kRacing0 = 10;  // build index of "Racing_0"

void runToFinish(testing_support::Harness& h) {
    for (int i = 0; i < 240 * 60 && !(RacingManager::Instance && RacingManager::Instance->isFinished); ++i)
        h.frames(1);
}

// A whole race headless: the countdown, 7 AI opponents, the player's car on the test driver, the finish
// at the last checkpoint, the prize divided by the place and the scene's best time. Then the same race
// again with the player's car kept on the line for half a minute after the start: the slower time leaves
// the record alone.
TEST(RaceEndToEndTest, AutopilotRaceEndsAtTheLastCheckpointPaysByPlaceAndKeepsTheBestTime) {
    testing_support::Harness h(WorldConfig{.seed = 4});
    scenes::registerScenes(h->sceneList());
    h->prefs().setInt("Enemies", 8);
    h->prefs().setInt("Difficulty", 1);
    h->prefs().setInt("FutureMoney", 700);
    h->createObject("Autopilot")->addComponent<Autopilot>();
    ASSERT_TRUE(h->loadSceneNow("Racing_0"));
    runToFinish(h);
    ASSERT_TRUE(RacingManager::Instance);
    auto* race = RacingManager::Instance.get();
    ASSERT_TRUE(race->isFinished) << "the race ends within 4 minutes";
    EXPECT_TRUE(h.logged("Finish!!!!"));
    ASSERT_EQ(race->cars.size(), 7u);
    const int checkpoints = CheckPointSystem::Instance->count();
    for (const auto& car : race->cars) {
        ASSERT_TRUE(car);
        EXPECT_GE(car->curCheckPoint * 2, checkpoints)
            << car->gameObject().name() << " passed half the checkpoints";
    }
    ASSERT_GE(race->place, 1);
    EXPECT_EQ(h->prefs().getInt("FutureMoney"), 700 / race->place);
    const int money = h->prefs().getInt("Money");
    EXPECT_EQ(money, 700 / race->place);

    // The best time: the race's own seconds, counted from the start like the race clock.
    const int first = CheckPointSystem::Instance->timer;
    EXPECT_GT(first, 20);
    EXPECT_EQ(h->prefs().getInt("Record/ " + std::to_string(kRacing0)), first);
    ASSERT_TRUE(FinishUI::Instance);
    EXPECT_EQ(FinishUI::Instance->bestText->text, FinishUI::formatTime(first));
    EXPECT_TRUE(FinishUI::Instance->recordObject->activeSelf()) << "the first finish is a record";
    EXPECT_EQ(FinishUI::Instance->results[0].row->activeSelf(), true);

    saved::setWaitingPrize(700);  // the race card again
    ASSERT_TRUE(h->loadSceneNow("Racing_0"));
    for (int i = 0; i < 10 * 60 && !RacingManager::Instance->isStarted; ++i) h.frames(1);
    auto* car = CarSpawner::Instance->playerCar->getComponent<vehicle::CarController>();
    car->canControl = false;
    h.seconds(30.0);
    car->canControl = true;
    runToFinish(h);
    ASSERT_TRUE(RacingManager::Instance && RacingManager::Instance->isFinished);
    const int second = CheckPointSystem::Instance->timer;
    EXPECT_GT(second, first) << "half a minute on the line";
    EXPECT_EQ(h->prefs().getInt("Record/ " + std::to_string(kRacing0)), first);
    EXPECT_EQ(FinishUI::Instance->bestText->text, FinishUI::formatTime(first));
    EXPECT_FALSE(FinishUI::Instance->recordObject->activeSelf());
    EXPECT_GT(h->prefs().getInt("Money"), money) << "the second race paid too";
}

// A race left before its finish pays nothing: neither at once nor later through the shop's double reward,
// which pays only a prize an event has paid once (the race card's prize was never won).
TEST(RaceEndToEndTest, ARaceLeftMidwayPaysNothingNowOrThroughTheDoubleReward) {
    const auto dir = std::filesystem::temp_directory_path() / ("oc-raceleft-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "prefs.dat";
    testing_support::Harness h(WorldConfig{.prefs = PrefsStore::openFile(file), .seed = 4});
    scenes::registerScenes(h->sceneList());
    h->prefs().setInt("Money", 40);
    saved::setWaitingPrize(700);  // the race card chose this race
    h->createObject("Autopilot")->addComponent<Autopilot>();
    ASSERT_TRUE(h->loadSceneNow("Racing_0"));
    h.seconds(15.0);
    ASSERT_TRUE(RacingManager::Instance && RacingManager::Instance->isStarted);
    ASSERT_FALSE(RacingManager::Instance->isFinished);
    ASSERT_TRUE(PauseUI::Instance);
    PauseUI::Instance->BackToMenu();
    h.frames(2);
    ASSERT_EQ(h->activeSceneName(), "FreeMap");
    EXPECT_EQ(h->prefs().getInt("Money"), 40);
    ASSERT_TRUE(h->loadSceneNow("___ShopTuning"));
    h.frames(2);
    ASSERT_TRUE(RewardButton::Instance);
    EXPECT_FALSE(RewardButton::Instance->gameObject().activeSelf()) << "no prize to double";
    RewardButton::Instance->RewardPlayer();
    EXPECT_EQ(saved::payPrizeAgain(), 0);
    EXPECT_EQ(h->prefs().getInt("Money"), 40);
    h->shutdown();
    h.restart(WorldConfig{.prefs = PrefsStore::openFile(file)});
    EXPECT_EQ(h->prefs().getInt("Money"), 40);
    EXPECT_EQ(saved::payPrizeAgain(), 0) << "nor after a restart";
    EXPECT_EQ(h->prefs().getInt("Money"), 40);
    std::filesystem::remove_all(dir);
}

// The menu's free race prices itself whatever race was chosen last, and first place pays it whole.
TEST(RaceEndToEndTest, FreeRaceFromTheMenuPaysItsPrize) {
    testing_support::Harness h(WorldConfig{.seed = 9});
    scenes::registerScenes(h->sceneList());
    // Left over from an earlier race: a small prize and other settings.
    h->prefs().setInt("FutureMoney", 50);
    h->prefs().setInt("Enemies", 11);
    h->prefs().setInt("Difficulty", 7);
    ASSERT_TRUE(h->loadSceneNow("FirstRun"));
    h.frames(2);
    ASSERT_TRUE(MainMenu::Instance);
    MainMenu::Instance->NextLevel();
    h.frames(2);
    ASSERT_EQ(h->activeSceneName(), "3_Free-Race");
    const int prize = 100 * scenes::kFreeRace.difficulty + 25 * scenes::kFreeRace.enemiesCount + 100;
    EXPECT_EQ(h->prefs().getInt("FutureMoney"), prize);
    ASSERT_TRUE(RacingManager::Instance);
    EXPECT_EQ(RacingManager::Instance->enemiesCount, scenes::kFreeRace.enemiesCount);
    h.seconds(6.0);
    ASSERT_TRUE(RacingManager::Instance->isStarted);
    // The player crosses the last checkpoint ahead of everyone.
    Player* me = CarSpawner::Instance->playerCar->getComponent<Player>();
    const int last = CheckPointSystem::Instance->count();
    me->curCheckPoint = last;
    me->nextCheckPoint = last + 1;
    CheckPointSystem::Instance->NextPoint(last);
    EXPECT_EQ(RacingManager::Instance->place, 1);
    EXPECT_EQ(h->prefs().getInt("Money"), prize);
    EXPECT_EQ(FinishUI::Instance->moneyText->text, TavixTranslation::moneyGain(prize));
}

}  // namespace

namespace {

// Leaving a race at any point (mid-fade, raced, finished and left by the shop button) comes back to a city
// that is heard at the volume it had before the race.
TEST(RaceEndToEndTest, LeavingARaceAtAnyPointGivesTheCityItsSoundBack) {
    testing_support::Harness h(WorldConfig{.seed = 4});
    scenes::registerScenes(h->sceneList());
    ASSERT_TRUE(h->loadSceneNow("FreeMap"));
    h.frames(5);
    const float cityVolume = AudioListener::volume();
    ASSERT_GT(cityVolume, 0.f);
    for (const double stay : {0.2, 1.2, 30.0}) {
        SCOPED_TRACE(stay);
        ASSERT_TRUE(h->loadSceneNow("Racing_0"));
        h.seconds(stay);
        ASSERT_TRUE(PauseUI::Instance);
        PauseUI::Instance->BackToMenu();
        h.frames(3);
        ASSERT_EQ(h->activeSceneName(), "FreeMap");
        h.seconds(2.0);
        EXPECT_FLOAT_EQ(AudioListener::volume(), cityVolume);
    }
    // A finished race (its fade-out and the finish panel's mute), left by the panel's shop button.
    h->createObject("Autopilot")->addComponent<Autopilot>();
    ASSERT_TRUE(h->loadSceneNow("Racing_0"));
    runToFinish(h);
    ASSERT_TRUE(RacingManager::Instance && RacingManager::Instance->isFinished);
    h.seconds(1.0);
    ASSERT_TRUE(GlobalVolumeManager::IsMutedAnyType()) << "the finish panel mutes the race";
    FinishUI::Instance->Back();
    h.frames(3);
    ASSERT_EQ(h->activeSceneName(), "4_FreeShop");
    ASSERT_TRUE(h->loadSceneNow("FreeMap"));
    h.seconds(2.0);
    // The interstitial the finish panel asked for is closed as a player closes it.
    if (AdsManager::Instance && AdsManager::Instance->isInAd) AdsManager::Instance->AdClosed();
    EXPECT_FALSE(GlobalVolumeManager::IsMutedAnyType());
    EXPECT_FLOAT_EQ(AudioListener::volume(), cityVolume);
}

}  // namespace

namespace {

// The test driver in the city tours the streets for long runs: it takes the player's car along the
// lanes from destination to destination and closes a zone's offer it meets, so the run goes on.
TEST(AutopilotCityTest, ToursTheCityAndClosesTheOffersItMeets) {
    testing_support::Harness h(WorldConfig{.seed = 6});
    scenes::registerScenes(h->sceneList());
    h->prefs().setInt("Guide", 9);
    auto* pilot = h->createObject("Autopilot")->addComponent<Autopilot>();
    ASSERT_TRUE(h->loadSceneNow("FreeMap"));
    h.frames(2);
    ASSERT_TRUE(CarSpawner::Instance && CarSpawner::Instance->playerCar);
    const Vec3 start = CarSpawner::Instance->playerCar->transform().position();
    h.seconds(20.0);
    EXPECT_TRUE(h.logged("Autopilot tours the city"));
    EXPECT_GE(pilot->destinations(), 1);
    const Vec3 there = CarSpawner::Instance->playerCar->transform().position();
    EXPECT_GT(glm::length(Vec3(there.x - start.x, 0.f, there.z - start.z)), 60.f) << "it drives off";
    ASSERT_TRUE(PauseUI::Instance && PauseUI::Instance->shopCont);
    PauseUI::Instance->ShowShopCont();
    h.frames(2);
    EXPECT_FALSE(PauseUI::Instance->shopCont->isVisible());
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f) << "the world runs on at full speed";
}

}  // namespace
