#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "engine/physics/World.h"

namespace {

using namespace engine;
using namespace engine::phys;

constexpr float kDt = 1.f / 60.f;

void addGround(World& w, float halfSize) {
    BodyId g = w.createBody({.type = BodyType::Static, .position = {0, -0.5f, 0}});
    w.addShape(g, {.geometry = ShapeGeometry::box({halfSize, 0.5f, halfSize})});
}

// N awake boxes on a grid, each resting on the ground (one contact manifold each); the step cost
// includes the broadphase, the narrowphase, the solver and the contact event bookkeeping.
void BM_StepActiveBoxes(benchmark::State& state) {
    int n = int(state.range(0));
    int side = int(std::ceil(std::sqrt(float(n))));
    World w;
    addGround(w, float(side) * 1.5f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(0.f, 0.3f);
    for (int i = 0; i < n; ++i) {
        Vec3 p{(float(i % side) - float(side) / 2) * 1.5f, 0.5f + jitter(rng),
               (float(i / side) - float(side) / 2) * 1.5f};
        BodyId b = w.createBody({.allowSleep = false, .position = p});
        w.addShape(b, {.geometry = ShapeGeometry::box(Vec3(0.5f))});
    }
    for (int i = 0; i < 60; ++i) w.step(kDt);
    for (auto _ : state) {
        w.step(kDt);
        benchmark::DoNotOptimize(w.events().data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StepActiveBoxes)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Closest-hit rays through 1000 static boxes scattered over 200 x 200 m: long sight lines
// (100 m, nearly level) and short downward probes (1.5 m, like a wheel's suspension).
void BM_Raycast(benchmark::State& state) {
    bool shortProbe = state.range(0) != 0;
    World w;
    addGround(w, 100);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-100.f, 100.f), size(0.5f, 3.f), unit(-1.f, 1.f);
    for (int i = 0; i < 1000; ++i) {
        BodyId b = w.createBody({.type = BodyType::Static, .position = {coord(rng), 1, coord(rng)}});
        w.addShape(b, {.geometry = ShapeGeometry::box({size(rng), size(rng), size(rng)})});
    }
    struct Ray {
        Vec3 origin, direction;
    };
    std::vector<Ray> rays;
    for (int i = 0; i < 256; ++i) {
        if (shortProbe)
            rays.push_back({{coord(rng), 1, coord(rng)}, {0, -1, 0}});
        else
            rays.push_back({{coord(rng), 2, coord(rng)}, {unit(rng), -0.05f, unit(rng)}});
    }
    float length = shortProbe ? 1.5f : 100.f;
    size_t next = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = rays[next++ % rays.size()];
        auto hit = w.raycast(r.origin, r.direction, length);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hitRate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_Raycast)->ArgName("shortProbe")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A car's four wheel rays (1.5 m down from the corners of a 1.6 x 2.6 m rectangle) over the same scene:
// one at a time, or as one batch under a single broadphase query. Time per car.
void BM_WheelRays(benchmark::State& state) {
    const bool batched = state.range(0) != 0;
    World w;
    addGround(w, 100);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-100.f, 100.f), size(0.5f, 3.f);
    for (int i = 0; i < 1000; ++i) {
        BodyId b = w.createBody({.type = BodyType::Static, .position = {coord(rng), 1, coord(rng)}});
        w.addShape(b, {.geometry = ShapeGeometry::box({size(rng), size(rng), size(rng)})});
    }
    std::vector<Vec3> cars;
    for (int i = 0; i < 256; ++i) cars.push_back({coord(rng), 1, coord(rng)});
    const Vec3 corners[4] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
    size_t next = 0, hits = 0;
    for (auto _ : state) {
        const Vec3 at = cars[next++ % cars.size()];
        World::Ray rays[4];
        for (int k = 0; k < 4; ++k) rays[k] = {at + corners[k], {0, -1, 0}, 1.5f};
        std::optional<RayHit> out[4];
        if (batched) {
            w.raycastBatch(rays, 4, out);
        } else {
            for (int k = 0; k < 4; ++k)
                out[k] = w.raycast(rays[k].origin, rays[k].direction, rays[k].maxDistance);
        }
        for (const auto& h : out) hits += h.has_value();
        benchmark::DoNotOptimize(out);
    }
    state.counters["hitRate"] = double(hits) / double(state.iterations() * 4);
}
BENCHMARK(BM_WheelRays)->ArgName("batched")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
