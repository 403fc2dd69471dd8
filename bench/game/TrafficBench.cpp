#include <benchmark/benchmark.h>

#include <memory>

#include "city/TrafficSystem.h"
#include "engine/base/Log.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "game/flow/SavedData.h"
#include "scenes/Scenes.h"

// Headless frames of the open city (simulation only: physics, the traffic's planning and driving, the
// game's components) with a given traffic cap, after the traffic has filled its ring and spread out.
// The goal for 50 cars is at most 1 ms per frame on one core.

namespace {

void BM_FreeMapTrafficFrame(benchmark::State& state) {
    engine::StaticRegistry::resetAll();
    engine::Log::setStderr(false);
    city::TrafficSystem::RunCap = static_cast<int>(state.range(0));
    auto world = std::make_unique<engine::World>(engine::WorldConfig{.seed = 42});
    scenes::registerScenes(world->sceneList());
    saved::Guide.set(99);  // no guide window stopping the clock
    world->loadSceneNow("FreeMap");
    world->runFrames(20 * 60);
    for (auto _ : state) world->tick(1.f / 60.f);
    const auto* traffic = city::TrafficSystem::Instance.get();
    state.counters["cars"] = traffic ? traffic->figures().alive : 0;
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    world.reset();
    engine::StaticRegistry::resetAll();
}
BENCHMARK(BM_FreeMapTrafficFrame)
    ->Arg(0)
    ->Arg(20)
    ->Arg(50)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace
