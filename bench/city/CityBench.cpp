#include <benchmark/benchmark.h>

#include "city/CityGenerator.h"
#include "engine/base/Random.h"

namespace {

// Generating a square city of N x N blocks; N = 8 is the default city.
void BM_GenerateCity(benchmark::State& state) {
    city::CityParams p;
    p.blocksX = p.blocksZ = static_cast<int>(state.range(0));
    for (auto _ : state) {
        city::CityLayout layout = city::generateCity(p);
        benchmark::DoNotOptimize(layout.buildings.data());
        ++p.seed;
    }
    state.counters["blocks"] = static_cast<double>(p.blocksX * p.blocksZ);
}
BENCHMARK(BM_GenerateCity)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// One nearest-lane query against the default city's lane graph, at random places in the city.
void BM_NearestLane(benchmark::State& state) {
    const city::CityLayout layout = city::generateCity(city::CityParams{});
    engine::Random rng(3);
    const engine::Vec2 lo = layout.bounds.min, hi = layout.bounds.max;
    for (auto _ : state) {
        const engine::Vec3 at{rng.range(lo.x, hi.x), 0, rng.range(lo.y, hi.y)};
        benchmark::DoNotOptimize(layout.laneGraph.nearest(at));
    }
}
BENCHMARK(BM_NearestLane);

void BM_RandomRoute(benchmark::State& state) {
    const city::CityLayout layout = city::generateCity(city::CityParams{});
    uint64_t seed = 0;
    for (auto _ : state) benchmark::DoNotOptimize(layout.laneGraph.randomRoute(0, 100, ++seed));
}
BENCHMARK(BM_RandomRoute);

}  // namespace

BENCHMARK_MAIN();
