#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "city/TrafficSystem.h"
#include "engine/app/AppOptions.h"
#include "engine/base/Log.h"
#include "engine/components/RenderCollector.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "engine/render/RenderFrame.h"
#include "game/flow/SavedData.h"
#include "scenes/Scenes.h"

// Frames of the open city as the player sees them: the guide finished (on fresh preferences a guide
// panel stops the clock after a while, and a paused world costs little), 50 traffic cars unless the
// case says otherwise. The full frame (simulation, scene to render list, GL render, UI, swap) in a
// 1280x720 window at each quality level, the headless simulation alone and the render-list build alone.
// Windowed cases use SDL's offscreen driver (Mesa's software rasteriser without a GPU) unless
// SDL_VIDEODRIVER says otherwise, and skip when no GL context can be made.

namespace {

struct CityRun {
    std::unique_ptr<engine::World> world;

    explicit CityRun(int trafficCap) {
        engine::StaticRegistry::resetAll();
        engine::Log::setStderr(false);
        city::TrafficSystem::RunCap = trafficCap;
        world = std::make_unique<engine::World>(engine::WorldConfig{.seed = 42});
        scenes::registerScenes(world->sceneList());
        saved::FirstCome.set(1);
        saved::Guide.set(99);  // every guide panel seen: none stops the clock
    }
    ~CityRun() {
        world.reset();
        engine::StaticRegistry::resetAll();
    }
    int cars() const {
        const auto* traffic = city::TrafficSystem::Instance.get();
        return traffic ? traffic->figures().alive : 0;
    }
};

// Frames run with the world stopped (time scale 0) are counted apart: they are not what a driving
// player sees.
void countFrame(engine::World& world, int& paused) {
    if (world.clock().timeScale == 0.f) ++paused;
}

void windowedFrames(benchmark::State& state, int quality, int day, int trafficCap) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    CityRun run(trafficCap);
    engine::World& world = *run.world;
    world.quality().setLevel(quality);
    world.prefs().setInt("DayNight", day);  // 1 day, 0 night
    engine::AppOptions opts;
    opts.width = 1280;
    opts.height = 720;
    opts.dtGiven = true;  // no vsync: measure the work, not the display
    auto frontEnd = engine::gl::createFrontEnd(world, opts);
    if (!frontEnd) {
        state.SkipWithError("no OpenGL 3.3 context (offscreen SDL video)");
        return;
    }
    world.loadSceneNow("FreeMap");
    world.runFrames(10 * 60);       // the traffic fills its ring
    for (int i = 0; i < 60; ++i) {  // GPU caches fill
        frontEnd->pumpEvents(world);
        world.tick(1.f / 60.f);
        frontEnd->present(world);
    }
    int paused = 0;
    for (auto _ : state) {
        frontEnd->pumpEvents(world);
        world.tick(1.f / 60.f);
        frontEnd->present(world);
        countFrame(world, paused);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["paused"] = paused;
    state.counters["cars"] = run.cars();
    frontEnd.reset();
}

void BM_FreeMapWindowedFrame(benchmark::State& state) {
    windowedFrames(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), -1);
}
BENCHMARK(BM_FreeMapWindowedFrame)
    ->ArgNames({"quality", "day"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// The frame-rate goal: FreeMap at 1280x720 with 50 traffic cars, at least 60 fps at quality 0 and 40 at
// quality 2 on software rendering.
void BM_FreeMapFps(benchmark::State& state) {
    windowedFrames(state, static_cast<int>(state.range(0)), 1, 50);
}
BENCHMARK(BM_FreeMapFps)
    ->ArgName("quality")
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

void BM_FreeMapHeadlessFrame(benchmark::State& state) {
    CityRun run(static_cast<int>(state.range(0)));
    engine::World& world = *run.world;
    world.loadSceneNow("FreeMap");
    world.runFrames(10 * 60);
    int paused = 0;
    for (auto _ : state) {
        world.tick(1.f / 60.f);
        countFrame(world, paused);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["paused"] = paused;
    state.counters["cars"] = run.cars();
}
BENCHMARK(BM_FreeMapHeadlessFrame)
    ->ArgName("traffic")
    ->Arg(50)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The scene to render list step alone (no GL), timed apart from the simulation frame that moves the
// cars between two builds. Goal: at most 1 ms with 50 traffic cars.
void BM_FreeMapRenderList(benchmark::State& state) {
    CityRun run(50);
    engine::World& world = *run.world;
    world.loadSceneNow("FreeMap");
    world.runFrames(10 * 60);
    engine::RenderFrame frame;
    engine::collectRenderFrame(world, frame);
    for (auto _ : state) {
        world.tick(1.f / 60.f);
        const auto t0 = std::chrono::steady_clock::now();
        engine::collectRenderFrame(world, frame);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(frame.items.data());
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["items"] = static_cast<double>(frame.items.size());
    state.counters["cars"] = run.cars();
}
BENCHMARK(BM_FreeMapRenderList)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
