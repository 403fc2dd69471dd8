#include <benchmark/benchmark.h>

#include <memory>

#include "engine/app/AppOptions.h"
#include "engine/base/Log.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "scenes/Scenes.h"

// Frames of the open city: the full frame (simulation, scene to render list, GL render, UI, swap) in a
// 1280x720 window at each quality level, and the headless simulation alone. Run under
// `xvfb-run -a -s "-screen 0 1280x720x24"` or with SDL_VIDEODRIVER=offscreen.

namespace {

std::unique_ptr<engine::World> makeCity() {
    engine::StaticRegistry::resetAll();
    engine::Log::setStderr(false);
    auto world = std::make_unique<engine::World>(engine::WorldConfig{.seed = 42});
    // The guide finished: its window would stop the clock and leave paused frames to measure.
    world->prefs().setInt("FirstCome", 1);
    world->prefs().setInt("Guide", 9);
    scenes::registerScenes(world->sceneList());
    return world;
}

void BM_FreeMapWindowedFrame(benchmark::State& state) {
    auto world = makeCity();
    world->quality().setLevel(static_cast<int>(state.range(0)));
    world->prefs().setInt("DayNight", static_cast<int32_t>(state.range(1)));  // 1 day, 0 night
    engine::AppOptions opts;
    opts.width = 1280;
    opts.height = 720;
    opts.dtGiven = true;  // no vsync: measure the work, not the display
    auto frontEnd = engine::gl::createFrontEnd(*world, opts);
    if (!frontEnd) {
        state.SkipWithError("no window (run under xvfb-run or with SDL_VIDEODRIVER=offscreen)");
        return;
    }
    world->loadSceneNow("FreeMap");
    for (int i = 0; i < 60; ++i) {  // the car settles, GPU caches fill
        frontEnd->pumpEvents(*world);
        world->tick(1.f / 60.f);
        frontEnd->present(*world);
    }
    for (auto _ : state) {
        frontEnd->pumpEvents(*world);
        world->tick(1.f / 60.f);
        frontEnd->present(*world);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    frontEnd.reset();
    world.reset();
}
BENCHMARK(BM_FreeMapWindowedFrame)
    ->ArgNames({"quality", "day"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

void BM_FreeMapHeadlessFrame(benchmark::State& state) {
    auto world = makeCity();
    world->loadSceneNow("FreeMap");
    world->runFrames(60);
    if (world->clock().timeScale == 0.f) {
        state.SkipWithError("the city is paused");
        return;
    }
    for (auto _ : state) world->tick(1.f / 60.f);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FreeMapHeadlessFrame)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
