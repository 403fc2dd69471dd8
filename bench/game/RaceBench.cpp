#include <benchmark/benchmark.h>

#include <memory>

#include "engine/base/Log.h"
#include "engine/base/PrefsStore.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "game/events/RacingManager.h"
#include "scenes/Scenes.h"

// Headless frame cost of a race with 10 AI opponents on the first track, after the countdown.
namespace {

void BM_RaceWithTenOpponents(benchmark::State& state) {
    engine::StaticRegistry::resetAll();
    engine::Log::setStderr(false);
    auto world = std::make_unique<engine::World>(engine::WorldConfig{.seed = 3});
    world->prefs().setInt("Enemies", 11);  // 10 opponents and the player
    world->prefs().setInt("Difficulty", 8);
    scenes::registerScenes(world->sceneList());
    world->loadSceneNow("Racing_0");
    world->runSeconds(8.0);  // countdown, spawn, first metres
    if (!RacingManager::Instance || RacingManager::Instance->cars.size() != 10) {
        state.SkipWithError("the race did not start with 10 opponents");
        return;
    }
    for (auto _ : state) world->tick(1.f / 60.f);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RaceWithTenOpponents)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
