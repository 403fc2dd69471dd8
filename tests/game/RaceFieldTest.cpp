#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
#include "scenes/RaceCars.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/RaceDriver.h"
#include "vehicle/RacePath.h"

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

// Half of the eight tracks, with what the field did there (seed 7) once the driver held its line through
// the bends: the sum of the mean finishing times and the touches between cars. The driver before it, which
// ran wide in the bends, took 258.3 s with 234 touches and 226.2 s with 110; the one before that, which
// shoved its way through the pack, 259.0 s with 544 and 227.3 s with 581.
struct FieldCase {
    const char* name;
    int first, last;
    double seconds;
    int knocks;
};
class RaceFieldTest : public ::testing::TestWithParam<FieldCase> {};

// A race is chaotic (one touch more and the pack sorts itself out differently), so the pace is judged
// over four tracks: the field is no slower than it was (within 2 %), touches about as rarely (the count
// swings widely between runs that differ by a hair: seeds 11 and 23 gave 136 and 29 on the first four), and
// every opponent completes its lap.
TEST_P(RaceFieldTest, TheFieldFinishesEveryLapNoSlowerAndWithNoMoreTouches) {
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
    EXPECT_LT(seconds, c.seconds * 1.02);
    EXPECT_LE(knocks, 2 * c.knocks + 10);
    std::printf("%s: %.1f s (was %.1f s), %d touches (was %d)\n", c.name, seconds, c.seconds, knocks,
                c.knocks);
}

INSTANTIATE_TEST_SUITE_P(Tracks, RaceFieldTest,
                         ::testing::Values(FieldCase{"FirstFour", 0, 3, 237.3, 32},
                                           FieldCase{"LastFour", 4, 7, 211.8, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- one car alone on its line

struct LineRun {
    float worstInBends = 1e9f;  // metres between the car and the line it steers for, in the bends
    double lapSeconds = -1.0;   // a flying lap
};

// A rival of `level` alone on track `n` (the field and the player's car taken off): two laps from a
// standstill on the start line, the second one watched.
LineRun lapOnTheLine(int n, int level) {
    testing_support::Harness h(WorldConfig{.seed = 7});
    scenes::registerScenes(h->sceneList());
    saved::FutureMoney.set(500);
    saved::Enemies.set(2);
    saved::Guide.set(99);
    LineRun run;
    if (!h->loadSceneNow("Racing_" + std::to_string(n))) return run;
    for (int i = 0; i < 10 * 60 && !(RacingManager::Instance && RacingManager::Instance->isStarted); ++i)
        h.frames(1);
    auto* race = RacingManager::Instance.get();
    auto* path = h->findObjectOfType<vehicle::RacePath>();
    if (!race || !race->isStarted || !path) return run;
    CarSpawner::Instance->playerCar->setActive(false);
    for (const auto& car : race->cars) car->gameObject().setActive(false);
    GameObject* car;
    vehicle::RaceDriver* driver;
    {
        World::BuildScope scope(h.world());
        const Vec3 d = path->direction(0);
        car = h->instantiate(scenes::raceCarPrefabs()[static_cast<size_t>(level)],
                             path->point(0) + Vec3(0, 0.1f, 0),
                             glm::angleAxis(std::atan2(d.x, d.z), Vec3(0, 1, 0)));
        driver = car->addComponent<vehicle::RaceDriver>();
        driver->enemyLevel = level;
        driver->setPath(path);
    }
    // A bend is where the line turns by more than it would on a 300 m radius.
    auto inBend = [&](size_t i) {
        const size_t j = path->next(i);
        const float turn = std::acos(std::clamp(
                               glm::dot(path->direction(path->previous(i)), path->direction(i)), -1.f, 1.f)) +
                           std::acos(std::clamp(glm::dot(path->direction(i), path->direction(j)), -1.f, 1.f));
        return turn > 2.f * path->segmentLength(i) / 300.f;
    };
    const int lap = static_cast<int>(path->size());
    run.worstInBends = 0.f;
    int from = -1, f = 0;
    for (; f < 240 * 60 && driver->waypointsPassed() < 2 * lap; ++f) {
        h.frames(1);
        if (driver->waypointsPassed() < lap) continue;
        if (from < 0) from = f;
        const Vec3 p = car->transform().position();
        const size_t s = path->nearestSegment(p);
        if (!inBend(s)) continue;
        const float t = std::clamp(path->segmentParameter(s, p), 0.f, 1.f);
        const Vec3 q = path->point(s) + (path->point(path->next(s)) - path->point(s)) * t;
        const Vec3 dir = path->direction(s);
        const float lateral = (p.x - q.x) * dir.z - (p.z - q.z) * dir.x;
        run.worstInBends = std::max(run.worstInBends, std::abs(lateral - driver->lineOffset()));
    }
    if (driver->waypointsPassed() >= 2 * lap && driver->recoveries() == 0)
        run.lapSeconds = static_cast<double>(f - from) / 60.0;
    return run;
}

// The most a car may be off the line it steers for in the bends of a track, at every enemy level, measured
// from the chords between the waypoints the tarmac is laid along. The car drives a smooth curve; in the
// hairpins of track 4 (radius 38 m) the chords alone lie up to 0.66 m off it.
struct LineCase {
    int track;
    float worst;
};
class RaceLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(RaceLineTest, AloneOnTheTrackEveryLevelHoldsItsLineThroughTheBends) {
    const LineCase& c = GetParam();
    const int levels[3] = {0, 5, 10};
    for (int k = 0; k < 3; ++k) {
        const LineRun run = lapOnTheLine(c.track, levels[k]);
        EXPECT_GT(run.lapSeconds, 0.0) << "level " << levels[k] << " laps without being put back";
        EXPECT_LT(run.worstInBends, c.worst) << "level " << levels[k];
        std::printf("Racing_%d level %d: lap %.1f s, at most %.2f m off its line in the bends\n", c.track,
                    levels[k], run.lapSeconds, run.worstInBends);
    }
}

INSTANTIATE_TEST_SUITE_P(Tracks, RaceLineTest,
                         ::testing::Values(LineCase{0, 1.2f}, LineCase{1, 1.3f}, LineCase{2, 1.2f},
                                           LineCase{3, 1.5f}, LineCase{4, 1.8f}, LineCase{5, 1.3f},
                                           LineCase{6, 1.2f}, LineCase{7, 1.3f}),
                         [](const auto& info) { return "Racing_" + std::to_string(info.param.track); });

}  // namespace
