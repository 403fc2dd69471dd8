#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/Player.h"
#include "game/events/RacingManager.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/SavedData.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/RaceDriver.h"

using namespace engine;

namespace {

// Counts the touches a car has with the other cars of the field.
class KnockCounter : public Component {
public:
    int knocks = 0;
    void onCollisionEnter(const Collision& c) override {
        if (c.rigidbody && c.rigidbody->getComponent<vehicle::CarController>()) ++knocks;
    }
};

// What the field did on each track (seed 7, seven opponents at difficulty 5) with the earlier driver,
// which shoved its way through the pack instead of passing: the mean time to the finish and the
// touches between cars.
struct FieldCase {
    int race;
    double shovingMean;
    int shovingKnocks;
};

// A full field from the grid with the player's car left standing at the back of it (a car on the line
// near the end of the lap): every opponent completes the lap, the field as a whole is no slower than the
// shoving one (a little slack for a different pack), with far fewer touches, and nobody is put back.
class RaceFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(RaceFieldTest, TheWholeFieldCompletesTheLapNoSlowerAndWithFewerTouches) {
    const FieldCase& c = GetParam();
    testing_support::Harness h(WorldConfig{.seed = 7});
    scenes::registerScenes(h->sceneList());
    saved::FutureMoney.set(500);
    saved::Enemies.set(8);
    saved::Difficulty.set(5);
    saved::Guide.set(99);
    ASSERT_TRUE(h->loadSceneNow("Racing_" + std::to_string(c.race)));
    for (int i = 0; i < 10 * 60 && !(RacingManager::Instance && RacingManager::Instance->isStarted); ++i)
        h.frames(1);
    auto* race = RacingManager::Instance.get();
    ASSERT_TRUE(race && race->isStarted);
    CarSpawner::Instance->playerCar->getComponent<vehicle::CarController>()->canControl = false;
    ASSERT_EQ(race->cars.size(), 7u);
    std::vector<KnockCounter*> counters;
    {
        World::BuildScope scope(h.world());
        for (const auto& car : race->cars) counters.push_back(car->gameObject().addComponent<KnockCounter>());
    }
    const int checkpoints = CheckPointSystem::Instance->count();
    std::vector<double> finish(race->cars.size(), -1.0);
    for (int f = 0; f < 150 * 60; ++f) {
        h.frames(1);
        bool all = true;
        for (size_t k = 0; k < race->cars.size(); ++k) {
            if (finish[k] < 0.0 && race->cars[k]->curCheckPoint >= checkpoints)
                finish[k] = static_cast<double>(f) / 60.0;
            all = all && finish[k] >= 0.0;
        }
        if (all) break;
    }
    double sum = 0.0;
    int recoveries = 0, backOuts = 0, knocks = 0;
    for (size_t k = 0; k < race->cars.size(); ++k) {
        EXPECT_GE(finish[k], 0.0) << race->cars[k]->gameObject().name() << " finished";
        sum += finish[k];
        const auto* driver = race->cars[k]->getComponent<vehicle::RaceDriver>();
        recoveries += driver->recoveries();
        backOuts += driver->backOuts();
        knocks += counters[k]->knocks;
    }
    const double mean = sum / static_cast<double>(finish.size());
    EXPECT_LT(mean, c.shovingMean * 1.04);
    EXPECT_LT(knocks, c.shovingKnocks);
    EXPECT_EQ(recoveries, 0);
    std::printf("Racing_%d: mean %.1f s (shoving %.1f s), %d touches (shoving %d), %d back-outs\n", c.race,
                mean, c.shovingMean, knocks, c.shovingKnocks, backOuts);
}

INSTANTIATE_TEST_SUITE_P(AllRaces, RaceFieldTest,
                         ::testing::Values(FieldCase{0, 43.8, 115}, FieldCase{1, 59.8, 147},
                                           FieldCase{2, 60.0, 149}, FieldCase{3, 95.4, 133},
                                           FieldCase{4, 45.7, 150}, FieldCase{5, 56.9, 66},
                                           FieldCase{6, 60.0, 261}, FieldCase{7, 64.7, 104}),
                         [](const auto& info) { return "Racing_" + std::to_string(info.param.race); });

}  // namespace
