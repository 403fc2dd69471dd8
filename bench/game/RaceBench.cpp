#include <benchmark/benchmark.h>

#include <memory>

#include "engine/base/Log.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "game/events/RacingManager.h"
#include "game/flow/SavedData.h"
#include "scenes/Scenes.h"

// Headless frame cost of a race with 11 AI opponents on the first track, after the countdown and
// before anyone finishes: one tick is 1/60 s of simulated time (two physics steps at 120 Hz). Goal:
// 0.23-0.35 ms per tick on one core.
namespace {

void BM_RaceWithElevenOpponents(benchmark::State& state) {
    engine::StaticRegistry::resetAll();
    engine::Log::setStderr(false);
    auto world = std::make_unique<engine::World>(engine::WorldConfig{.seed = 3});
    // A race card's choice, as the city's race menu leaves it: the scene keeps it.
    saved::FutureMoney.set(500);
    saved::Enemies.set(12);  // 11 opponents and the player
    saved::Difficulty.set(8);
    saved::Guide.set(99);
    scenes::registerScenes(world->sceneList());
    world->loadSceneNow("Racing_0");
    world->runSeconds(8.0);  // countdown, spawn, first metres
    if (!RacingManager::Instance || RacingManager::Instance->cars.size() != 11) {
        state.SkipWithError("the race did not start with 11 opponents");
        return;
    }
    const uint64_t steps = world->clock().fixedStepCount;
    for (auto _ : state) world->tick(1.f / 60.f);
    if (RacingManager::Instance->isFinished) state.SkipWithError("the race finished while measured");
    state.counters["steps/tick"] =
        static_cast<double>(world->clock().fixedStepCount - steps) / static_cast<double>(state.iterations());
    world.reset();
    engine::StaticRegistry::resetAll();
}
BENCHMARK(BM_RaceWithElevenOpponents)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
