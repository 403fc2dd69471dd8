#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/base/Log.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Statics.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/destruction/Explosion.h"
#include "game/events/DriftTimer.h"
#include "scenes/DestructionScenes.h"
#include "scenes/Scenes.h"

// The cost of a physics step on a destruction lot in its busiest seconds: the first lot with 200 more
// loose boxes piled round the start and 20 barrels among them, all set off within the first two seconds.
// Every frame is one physics step (frame step = fixed step), timed whole: the step with its game
// hooks (contacts, breaks, blasts) and the frame's update. Reports the mean, the 99th percentile and the
// worst step over the first three seconds in this thread's CPU time (the engine steps on one thread),
// and the worst by the wall clock, which also counts whatever else the machine runs.
namespace {

constexpr int kLooseBoxes = 200;
constexpr int kBarrels = 20;
constexpr int kSteps = 150;  // 3 s at 50 Hz

// CPU time of the calling thread: on a shared machine the wall clock also counts other processes.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Where box i stands: spread on a 20 x 10 grid 2 m apart, or stacked four high in 50 touching piles
// (every box in contact with others: the harder case for the solver).
engine::Vec3 boxPlace(int i, bool stacked) {
    if (!stacked) return {-20.f + (i % 20) * 2.f, 0.f, 20.f + (i / 20) * 2.f};
    const int pile = i / 4, level = i % 4;
    return {-20.f + (pile % 10) * 4.f, level * 0.71f, 20.f + (pile / 10) * 4.f};
}

void BM_DestructionBusiestSeconds(benchmark::State& state) {
    std::vector<double> all, wall;  // per step: this thread's CPU time, and the wall clock
    int thrown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::StaticRegistry::resetAll();
        engine::Log::setStderr(false);
        auto world = std::make_unique<engine::World>(engine::WorldConfig{.seed = 5});
        scenes::registerScenes(world->sceneList());
        world->loadSceneNow("Destructive_0");
        std::vector<engine::Ref<Explosion>> barrels;
        const size_t lotBarrels = world->findObjectsOfType<Explosion>().size();
        {
            engine::World::BuildScope scope(*world);
            // A 20 x 10 field of boxes beside the start, two barrels in every row.
            for (int i = 0; i < kLooseBoxes; ++i) scenes::addLooseBox(boxPlace(i, state.range(0) != 0), 0.7f);
            for (int i = 0; i < kBarrels; ++i)
                scenes::addExplosiveBarrel({-19.f + (i % 10) * 4.f, 0.f, 21.f + (i / 10) * 10.f});
        }
        const std::vector<Explosion*> found = world->findObjectsOfType<Explosion>();
        for (size_t i = lotBarrels; i < found.size(); ++i) barrels.emplace_back(found[i]);
        if (barrels.size() != kBarrels) {
            state.SkipWithError("the barrels were not placed");
            return;
        }
        std::vector<engine::Ref<engine::Rigidbody>> boxes;
        std::vector<engine::Vec3> starts;
        for (engine::Transform* t : world->find("Loose")->transform().children())
            if (auto* rb = t->gameObject().getComponent<engine::Rigidbody>()) {
                boxes.emplace_back(rb);
                starts.push_back(t->position());
            }
        const float dt = world->clock().fixedDeltaTime;
        world->runFrames(2, dt);  // wake and settle the car
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step) {
            // One blast every second step through the first 0.8 s.
            if (step % 2 == 0 && step / 2 < kBarrels && barrels[step / 2]) barrels[step / 2]->Explode();
            const double c0 = threadCpuMs();
            const auto t0 = std::chrono::steady_clock::now();
            world->tick(dt);
            wall.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            all.push_back(threadCpuMs() - c0);
        }
        state.PauseTiming();
        // What the blasts did: boxes moved more than a metre from where they stood.
        thrown = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i] && glm::length(boxes[i]->position() - starts[i]) > 1.f) ++thrown;
        world.reset();
        engine::StaticRegistry::resetAll();
        state.ResumeTiming();
    }
    std::sort(all.begin(), all.end());
    double sum = 0;
    for (double v : all) sum += v;
    state.counters["mean_ms"] = all.empty() ? 0 : sum / static_cast<double>(all.size());
    state.counters["p99_ms"] = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
    state.counters["max_ms"] = all.empty() ? 0 : all.back();
    state.counters["over_4ms"] =
        static_cast<double>(std::count_if(all.begin(), all.end(), [](double v) { return v > 4.0; }));
    state.counters["wall_max_ms"] = wall.empty() ? 0 : *std::max_element(wall.begin(), wall.end());
    state.counters["boxes_thrown"] = thrown;
    state.counters["steps"] = static_cast<double>(all.size());
}
BENCHMARK(BM_DestructionBusiestSeconds)
    ->ArgName("stacked")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A settled lot, for comparison: the same boxes at rest, the car standing on the start.
void BM_DestructionLotAtRest(benchmark::State& state) {
    engine::StaticRegistry::resetAll();
    engine::Log::setStderr(false);
    auto world = std::make_unique<engine::World>(engine::WorldConfig{.seed = 5});
    scenes::registerScenes(world->sceneList());
    world->loadSceneNow("Destructive_0");
    {
        engine::World::BuildScope scope(*world);
        for (int i = 0; i < kLooseBoxes; ++i) scenes::addLooseBox(boxPlace(i, state.range(0) != 0), 0.7f);
    }
    // No event clock: its end would stop time (and physics) in the middle of the measurement.
    engine::Object::destroy(world->findObjectOfType<DriftTimer>());
    const float dt = world->clock().fixedDeltaTime;
    world->runFrames(100, dt);
    for (auto _ : state) world->tick(dt);
    if (engine::Time::timeScale() != 1.f) state.SkipWithError("time stopped during the run");
}
BENCHMARK(BM_DestructionLotAtRest)
    ->ArgName("stacked")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

}  // namespace
