#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "city/CityBuilder.h"
#include "city/CityGenerator.h"
#include "city/CityMaker.h"
#include "city/Pedestrians.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace {

// Frames of the default city with its pedestrians (48 in the open city; 0 shows the cost of the rest) round a
// focus at its centre, with 50 cars driving the lanes nearest it (moved by the bench, as the traffic would)
// and the signals' walk at crossings with three arms or more: the people's walking, corners, crossings,
// look-outs for cars and sidesteps round each other, and the rebuild of their mesh. The city's
// static objects tick too. The crowd has walked a minute before the timing starts.
void BM_PedestriansFrame(benchmark::State& state) {
    engine::World world(engine::WorldConfig{.seed = 42});
    const city::CityLayout layout = city::generateCity(city::CityParams{});
    auto* maker = city::buildCity(world, layout)->getComponent<city::CityMaker>();
    engine::GameObject* focus = world.createObject("Focus");
    focus->transform().setPosition({0, 0, 0});
    struct Car {
        const city::Lane* lane;
        float along;
    };
    std::vector<const city::Lane*> lanes;
    for (const city::Lane& l : layout.laneGraph.lanes()) lanes.push_back(&l);
    std::sort(lanes.begin(), lanes.end(), [](const city::Lane* a, const city::Lane* b) {
        return glm::length(a->start + a->end) < glm::length(b->start + b->end);
    });
    std::vector<Car> cars;
    for (size_t i = 0; i < 50 && i < lanes.size(); ++i)
        cars.push_back({lanes[i], static_cast<float>((i * 37) % 100)});
    auto* people = world.createObject("Pedestrians")->addComponent<city::PedestrianSystem>();
    people->city = maker;
    people->count = static_cast<int>(state.range(0));
    people->focus = &focus->transform();
    double clock = 0;
    people->walkSignal = [&](int id) {
        const city::Crosswalk& w = layout.crosswalks[static_cast<size_t>(id)];
        return layout.crossings[static_cast<size_t>(w.crossing)].armCount() >= 3
                   ? city::walkSignalFor(w.arm % 2, clock, static_cast<float>(w.crossing % 8) * 3.75f)
                   : city::WalkSignal::None;
    };
    people->movers = [&](std::vector<city::PedestrianMover>& out) {
        clock += 1.0 / 60.0;
        out.clear();
        constexpr float kSpeed = 12.f;
        for (Car& c : cars) {
            c.along += kSpeed / 60.f;
            if (c.along > c.lane->length) c.along = 0.f;
            city::PedestrianMover m;
            m.position = c.lane->start + c.lane->direction * c.along;
            m.velocity = c.lane->direction * kSpeed;
            m.rotation = glm::quatLookAtLH(c.lane->direction, engine::kUp);
            out.push_back(m);
        }
    };
    world.runFrames(60 * 60);
    for (auto _ : state) world.tick(1.f / 60.f);
    int crossing = 0;
    for (const auto& p : people->pedestrians())
        crossing += p.state == city::PedestrianSystem::State::Crossing ||
                    p.state == city::PedestrianSystem::State::Waiting;
    state.counters["at_crosswalks"] = crossing;
}
BENCHMARK(BM_PedestriansFrame)
    ->ArgName("people")
    ->Arg(0)
    ->Arg(48)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

}  // namespace
