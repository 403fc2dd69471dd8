#include <benchmark/benchmark.h>

#include <memory>

#include "engine/base/Log.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "game/world/DayNight.h"
#include "game/world/NightSky.h"
#include "scenes/Scenes.h"

// What the day and night cycle costs in the city: one switch (the material walk over every city
// renderer and the lamp search over every object), the night sky built once per scene, and a headless
// frame of the city at night with the countdown running.
namespace {

std::unique_ptr<engine::World> cityAtNight() {
    engine::StaticRegistry::resetAll();
    engine::Log::setStderr(false);
    auto world = std::make_unique<engine::World>(engine::WorldConfig{.seed = 3});
    world->prefs().setInt("FirstCome", 1);
    scenes::registerScenes(world->sceneList());
    world->loadSceneNow("FreeMap");
    world->runFrames(3);
    return world;
}

void BM_SwitchInTheCity(benchmark::State& state) {
    auto world = cityAtNight();
    DayNight* cycle = DayNight::Instance.get();
    if (!cycle) {
        state.SkipWithError("no day/night cycle in the city");
        return;
    }
    for (auto _ : state) cycle->SwitchDayNight();
    state.counters["objects"] = static_cast<double>(world->objects().size());
}
BENCHMARK(BM_SwitchInTheCity)->Unit(benchmark::kMillisecond);

void BM_NightSky(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(makeNightSky(61, {0.3f, 0.7f, 0.6f}));
}
BENCHMARK(BM_NightSky)->Unit(benchmark::kMillisecond);

void BM_CityFrameAtNight(benchmark::State& state) {
    auto world = cityAtNight();
    for (auto _ : state) world->tick(1.f / 60.f);
}
BENCHMARK(BM_CityFrameAtNight)->Unit(benchmark::kMicrosecond);

}  // namespace
