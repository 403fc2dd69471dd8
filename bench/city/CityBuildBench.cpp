#include <benchmark/benchmark.h>

#include <memory>

#include "city/CityBuilder.h"
#include "city/CityGenerator.h"
#include "city/CityMaker.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace {

// Turning a generated N x N city into game objects (meshes merged, colliders in the physics world);
// N = 8 is the default city. The world is made and torn down outside the timed part.
void BM_BuildCity(benchmark::State& state) {
    city::CityParams p;
    p.blocksX = p.blocksZ = static_cast<int>(state.range(0));
    const city::CityLayout layout = city::generateCity(p);
    size_t objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<engine::World>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(city::buildCity(*world, layout));
        state.PauseTiming();
        objects = world->objects().size();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["buildings"] = static_cast<double>(layout.buildings.size());
}
BENCHMARK(BM_BuildCity)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// Regenerating only the buildings of the default city with a new seed.
void BM_RebuildBuildings(benchmark::State& state) {
    engine::World world;
    city::CityMaker* maker =
        city::buildCity(world, city::generateCity(city::CityParams{}))->getComponent<city::CityMaker>();
    uint64_t seed = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(maker->rebuildBuildings(++seed));
        state.PauseTiming();
        world.tick(1.f / 60.f);  // the old buildings go at the end of the frame
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RebuildBuildings)->Unit(benchmark::kMillisecond);

}  // namespace
