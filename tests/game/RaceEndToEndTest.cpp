#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/Player.h"
#include "game/events/RacingManager.h"
#include "game/flow/Autopilot.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// A whole race headless: the countdown, 7 AI opponents, the player's car on the test driver, the finish
// at the last checkpoint and the prize divided by the place.
TEST(RaceEndToEndTest, AutopilotRaceEndsAtTheLastCheckpointAndPaysByPlace) {
    testing_support::Harness h(WorldConfig{.seed = 4});
    scenes::registerScenes(h->sceneList());
    h->prefs().setInt("Enemies", 8);
    h->prefs().setInt("Difficulty", 1);
    h->prefs().setInt("FutureMoney", 700);
    h->createObject("Autopilot")->addComponent<Autopilot>();
    ASSERT_TRUE(h->loadSceneNow("Racing_0"));
    for (int i = 0; i < 240 * 60 && !(RacingManager::Instance && RacingManager::Instance->isFinished); ++i)
        h.frames(1);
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
    EXPECT_EQ(h->prefs().getInt("Money"), 700 / race->place);
}

}  // namespace
