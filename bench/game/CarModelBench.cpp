#include <benchmark/benchmark.h>

#include <memory>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/render/Mesh.h"
#include "scenes/CarCatalog.h"
#include "vehicle/CarModel.h"

// Cost of the car models: building one design's meshes (once per design), and putting a copy of a
// built model into the world (every spawned car, traffic included).
namespace {

void BM_BuildCarModel(benchmark::State& state) {
    const auto& design = scenes::carDesigns()[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        vehicle::CarModel model(design);
        benchmark::DoNotOptimize(model.bodyMesh().triangleCount());
    }
    state.SetLabel(design.name);
}
BENCHMARK(BM_BuildCarModel)->DenseRange(0, 14)->Unit(benchmark::kMicrosecond);

void BM_AttachCarModel(benchmark::State& state) {
    engine::StaticRegistry::resetAll();
    engine::Log::setStderr(false);
    auto world = std::make_unique<engine::World>(engine::WorldConfig{.seed = 1});
    const vehicle::CarModel model(scenes::carDesigns()[1]);
    for (auto _ : state) {
        engine::GameObject* root = nullptr;
        {
            engine::World::BuildScope scope(*world);
            root = engine::GameObject::create("Car");
            benchmark::DoNotOptimize(model.attach(*root).body);
        }
        state.PauseTiming();
        world->destroy(root);
        world->tick(0.f);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AttachCarModel)->Unit(benchmark::kMicrosecond);

}  // namespace
