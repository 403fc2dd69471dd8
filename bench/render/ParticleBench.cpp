#include <benchmark/benchmark.h>

#include "engine/components/ParticleSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/RenderFrame.h"

// A full smoke pool in its steady state: every frame some puffs die, as many are emitted, all move and
// are collected into the frame. Nothing allocates once the pool and the frame's list have grown.
static void BM_SmokeSteadyState(benchmark::State& state) {
    engine::World world;
    engine::World::BuildScope scope(world);
    auto* ps = engine::GameObject::create("Smoke")->addComponent<engine::ParticleSystem>();
    ps->capacity = static_cast<size_t>(state.range(0));
    for (size_t i = 0; i < ps->capacity; ++i)
        ps->emit({static_cast<float>(i % 64), 0, static_cast<float>(i / 64)}, {0, 1, 0});
    engine::RenderFrame frame;
    int k = 0;
    for (auto _ : state) {
        ps->simulate(1.f / 60.f);
        for (int i = 0; i < 32; ++i) ps->emit({static_cast<float>(k++ % 50), 0, 0}, {0.5f, 1, 0});
        frame.clear();
        ps->collect(frame);
        benchmark::DoNotOptimize(frame.particles.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ps->capacity));
}
BENCHMARK(BM_SmokeSteadyState)->Arg(512)->Arg(2048)->Arg(8192);
