#include <gtest/gtest.h>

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

struct FieldRun {
    double meanFinish = 0.0;  // seconds from the start, over the opponents that finished
    int finished = 0, knocks = 0, recoveries = 0, backOuts = 0;
};

// Seven opponents at difficulty 5 from the grid of race `n`, the player's car left standing at the back
// of it (a car on the line near the end of the lap), until all have taken the last checkpoint.
FieldRun runField(int n) {
    testing_support::Harness h(WorldConfig{.seed = 7});
    scenes::registerScenes(h->sceneList());
    saved::FutureMoney.set(500);
    saved::Enemies.set(8);
    saved::Difficulty.set(5);
    saved::Guide.set(99);
    FieldRun run;
    if (!h->loadSceneNow("Racing_" + std::to_string(n))) return run;
    for (int i = 0; i < 10 * 60 && !(RacingManager::Instance && RacingManager::Instance->isStarted); ++i)
        h.frames(1);
    auto* race = RacingManager::Instance.get();
    if (!race || !race->isStarted || race->cars.size() != 7u) return run;
    CarSpawner::Instance->playerCar->getComponent<vehicle::CarController>()->canControl = false;
    std::vector<KnockCounter*> counters;
    {
        World::BuildScope scope(h.world());
        for (const auto& car : race->cars) counters.push_back(car->gameObject().addComponent<KnockCounter>());
    }
    const int checkpoints = CheckPointSystem::Instance->count();
    std::vector<double> finish(race->cars.size(), -1.0);
    for (int f = 0; f < 150 * 60 && run.finished < static_cast<int>(finish.size()); ++f) {
        h.frames(1);
        for (size_t k = 0; k < race->cars.size(); ++k) {
            if (finish[k] >= 0.0 || race->cars[k]->curCheckPoint < checkpoints) continue;
            finish[k] = static_cast<double>(f) / 60.0;
            run.meanFinish += finish[k];
            ++run.finished;
        }
    }
    if (run.finished > 0) run.meanFinish /= run.finished;
    for (size_t k = 0; k < race->cars.size(); ++k) {
        const auto* driver = race->cars[k]->getComponent<vehicle::RaceDriver>();
        run.recoveries += driver->recoveries();
        run.backOuts += driver->backOuts();
        run.knocks += counters[k]->knocks;
    }
    return run;
}

// Half of the eight tracks, with what the field did there under the earlier driver, which shoved its way
// through the pack rather than passing: the sum of the mean finishing times and the touches between cars.
struct FieldCase {
    const char* name;
    int first, last;
    double shovingSeconds;
    int shovingKnocks;
};
class RaceFieldTest : public ::testing::TestWithParam<FieldCase> {};

// A race is chaotic (one touch more and the pack sorts itself out differently), so the pace is judged
// over four tracks: the field is no slower than the shoving one (within 2 %), with far fewer touches,
// and every opponent completes its lap.
TEST_P(RaceFieldTest, TheFieldFinishesEveryLapNoSlowerThanShovingAndWithFarFewerTouches) {
    const FieldCase& c = GetParam();
    double seconds = 0.0;
    int knocks = 0;
    for (int n = c.first; n <= c.last; ++n) {
        const FieldRun run = runField(n);
        EXPECT_EQ(run.finished, 7) << "Racing_" << n;
        seconds += run.meanFinish;
        knocks += run.knocks;
        std::printf("Racing_%d: mean finish %.1f s, %d touches, %d back-outs, %d put back\n", n,
                    run.meanFinish, run.knocks, run.backOuts, run.recoveries);
    }
    EXPECT_LT(seconds, c.shovingSeconds * 1.02);
    EXPECT_LT(knocks, c.shovingKnocks / 2);
    std::printf("%s: %.1f s (shoving %.1f s), %d touches (shoving %d)\n", c.name, seconds, c.shovingSeconds,
                knocks, c.shovingKnocks);
}

INSTANTIATE_TEST_SUITE_P(Tracks, RaceFieldTest,
                         ::testing::Values(FieldCase{"FirstFour", 0, 3, 259.0, 544},
                                           FieldCase{"LastFour", 4, 7, 227.3, 581}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
