#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "city/TrafficSystem.h"
#include "engine/base/Log.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/Statics.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/flow/SavedData.h"
#include "game/online/BillboardTemplates.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/EmoteManager.h"
#include "game/online/HealthManager.h"
#include "game/online/IServer.h"
#include "game/online/OnlineTexts.h"
#include "game/online/PlayerGameObject.h"
#include "scenes/Online.h"
#include "scenes/Scenes.h"

// The whole headless frame of the open city with N remote players driving around the player's car,
// played back by the rigid-body interpolator (the city's setting): physics, traffic, the session's
// ticks and one room-data answer per report. The guide is finished, so every frame runs the
// simulation. Goals on one core at the default 120 Hz step: 50 traffic cars and 20 remote players at
// most 1 ms per frame, 100 traffic cars and 20 remote players at most 2 ms.
namespace {

// Answers every report with the room's players, each driving its own circle around `centre` at 20 m/s
// (full rotation and velocity in every tick, an emote now and then).
class CircleServer : public engine::Component, public IServer {
public:
    int players = 20;
    int reports = 0;
    engine::Vec3 centre{0};
    std::string room = "9";
    bool IsConnected() const override { return true; }
    void JoinRoom(std::string_view, std::string_view) override {}
    void LeaveRoom() override {}
    void SetUserData(std::string_view) override {
        ++reports;
        answer_.clear();
        const int ticks = CoolMultiplayerManager::TransformTicks;
        const float dt = CoolMultiplayerManager::ReportingDelay / static_cast<float>(ticks);
        for (int p = 0; p < players; ++p) {
            if (p) answer_ += '#';
            answer_ += std::to_string(1000 + p) + "%remote" + std::to_string(p) + "|" +
                       std::to_string(p % 12) + "|" + std::to_string(p % 5 - 1) + "|1%";
            const float radius = 20.f + 4.f * static_cast<float>(p);
            for (int t = 0; t < ticks; ++t) {
                const int n = (reports - 1) * ticks + t + 1;
                const float a = 20.f * static_cast<float>(n) * dt / radius + static_cast<float>(p);
                const engine::Vec3 pos =
                    centre + engine::Vec3{radius * std::sin(a), 0.5f, radius * std::cos(a)};
                const engine::Vec3 vel = engine::Vec3{std::cos(a), 0, -std::sin(a)} * 20.f;
                float heading = glm::degrees(std::atan2(vel.x, vel.z));
                if (heading < 0) heading += 360.f;
                if (t) answer_ += '/';
                online::appendInt(answer_, n);
                for (float v : {pos.x, pos.y, pos.z, 0.f, heading, 0.f}) {
                    answer_ += '|';
                    online::appendInt(answer_, online::toHundredths(v));
                }
                answer_ += '_';
                bool first = true;
                for (float v : {vel.x, vel.y, vel.z, 0.f, 20.f / radius, 0.f}) {
                    if (!first) answer_ += '|';
                    first = false;
                    online::appendInt(answer_, online::toHundredths(v));
                }
                answer_ += '&';
                if (t == 5 && p % 4 == 0) answer_ += "2|3";
            }
        }
        if (auto* s = getComponent<CoolMultiplayerManager>()) s->UpdateFromServer(answer_);
    }
    const std::string& CurrentRoom() const override { return room; }

private:
    std::string answer_;
};

struct City {
    std::unique_ptr<engine::World> world;
    CoolMultiplayerManager* session = nullptr;
    CircleServer* server = nullptr;

    City(int players, int traffic) {
        engine::StaticRegistry::resetAll();
        engine::Log::setStderr(false);
        city::TrafficSystem::RunCap = traffic;
        world = std::make_unique<engine::World>(engine::WorldConfig{.seed = 42});
        scenes::registerScenes(world->sceneList());
        engine::Prefs::setString("MyNick", "benchself");
        saved::Guide.set(99);            // no guide window stopping the clock
        world->loadSceneNow("FreeMap");  // offline: the session below stands in for the scene's
        world->runFrames(5);
        auto* go = world->createObject("Online");
        server = go->addComponent<CircleServer>();
        server->players = players;
        if (PlayerGameObject* self = PlayerGameObject::Instance.get())
            server->centre = self->transform().position();
        session = go->addComponent<CoolMultiplayerManager>();
        session->FullRotationSync = session->UseRigidbodySync = session->RigidBodyVelocitySync = true;
        session->_playerPrefab = scenes::remotePlayerTemplate();
        go->addComponent<HealthManager>()->HealthBarPrefab = online::healthBarTemplate();
        go->addComponent<EmoteManager>()->_emotePresets = online::emotePresets();
        world->runFrames(2);
        session->JoinRoomResult();
        world->runSeconds(20.0);  // models made, buffers filled, the traffic spread out
    }
    ~City() {
        world.reset();
        engine::StaticRegistry::resetAll();
    }
};

// Frame cost by the number of cars: `traffic` city cars (the cap; the ring fills to it) and `players`
// remote players, beside the player's own car, with the cars' ground rays on `threads` threads.
void BM_FreeMapFrameWithRemotes(benchmark::State& state) {
    const int traffic = static_cast<int>(state.range(0));
    const int players = static_cast<int>(state.range(1));
    City city(players, traffic);
    city.world->physics().setQueryThreads(static_cast<int>(state.range(2)));
    if (engine::Time::timeScale() == 0.f) {
        state.SkipWithError("the city is paused");
        return;
    }
    const uint64_t steps = city.world->clock().fixedStepCount;
    for (auto _ : state) city.world->tick(1.f / 60.f);
    if (static_cast<int>(city.session->roomPlayers.size()) != players)
        state.SkipWithError(
            ("room holds " + std::to_string(city.session->roomPlayers.size()) + " players").c_str());
    if (!PlayerGameObject::Instance) state.SkipWithError("no player car in the city");
    const auto* cars = city::TrafficSystem::Instance.get();
    state.counters["traffic"] = cars ? cars->figures().alive : 0;
    state.counters["reports"] = city.server->reports;
    state.counters["steps/frame"] = static_cast<double>(city.world->clock().fixedStepCount - steps) /
                                    static_cast<double>(state.iterations());
}
BENCHMARK(BM_FreeMapFrameWithRemotes)
    ->ArgNames({"traffic", "remotes", "threads"})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({10, 0, 1})
    ->Args({50, 0, 1})
    ->Args({100, 0, 1})
    ->Args({0, 20, 1})
    ->Args({50, 20, 1})
    ->Args({100, 20, 1})
    ->Args({100, 20, 4})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

}  // namespace
