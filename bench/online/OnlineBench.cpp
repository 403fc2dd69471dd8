#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/IServer.h"
#include "game/online/MPPlayer.h"
#include "game/online/OnlineTexts.h"
#include "game/online/PlayerGameObject.h"
#include "scenes/Online.h"

// Reading room data and the session's frame cost. Goal: a room-data answer of 50 players with 12 ticks
// each read in at most 50 µs on one core.
namespace {

// A room-data answer as the server writes it: the room state, then one record per player with a full
// report's ticks (pose, velocity and now and then an action).
std::string roomData(int players, int ticks, int firstTick) {
    std::string s = "door|open&light|red^";
    for (int p = 0; p < players; ++p) {
        if (p) s += '#';
        s += std::to_string(1000 + p) + "%player" + std::to_string(p) + "|" + std::to_string(p % 15) +
             "|-1|1%";
        for (int t = 0; t < ticks; ++t) {
            if (t) s += '/';
            const int n = firstTick + t;
            s += std::to_string(n) + "|" + std::to_string(12345 + n * 37 + p * 1000) + "|-250|" +
                 std::to_string(67891 - n * 11) + "|" + std::to_string((n * 150) % 36000) + "_" +
                 std::to_string(2200 + p) + "|0|-1500|0|" + std::to_string(n % 90) + "|0&";
            if (t == 5) s += "4|80 100";
        }
    }
    return s;
}

void BM_ReadRoomData50x12(benchmark::State& state) {
    const std::string answer = roomData(50, 12, 1);
    online::RoomDataAnswer parsed;
    online::TickData tick;
    std::string error;
    int64_t samples = 0;
    for (auto _ : state) {
        online::parseRoomData(answer, parsed);
        for (const online::PlayerRecord& r : parsed.records) {
            online::Profile profile;
            online::parseProfile(r.profile, profile, error);
            online::forEachPiece(r.ticks, '/', [&](std::string_view t) {
                samples += online::parseTick(t, false, tick, error) == online::TickResult::Ok;
            });
        }
        benchmark::DoNotOptimize(samples);
    }
    if (samples != static_cast<int64_t>(state.iterations()) * 600) state.SkipWithError("not every tick read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
    state.counters["answer_bytes"] = static_cast<double>(answer.size());
}
BENCHMARK(BM_ReadRoomData50x12)->Unit(benchmark::kMicrosecond);

// Hands the session a room-data answer for every report it sends, as a server would.
class EchoServer : public engine::Component, public IServer {
public:
    int players = 20;
    int reports = 0;
    std::string room = "9";
    bool IsConnected() const override { return true; }
    void JoinRoom(std::string_view, std::string_view) override {}
    void LeaveRoom() override {}
    void SetUserData(std::string_view) override {
        ++reports;
        answer_ = roomData(players, CoolMultiplayerManager::TransformTicks, reports * 12);
        if (auto* s = getComponent<CoolMultiplayerManager>()) s->UpdateFromServer(answer_);
    }
    const std::string& CurrentRoom() const override { return room; }

private:
    std::string answer_;
};

struct SessionWorld {
    std::unique_ptr<engine::World> world;
    CoolMultiplayerManager* session = nullptr;
    EchoServer* server = nullptr;

    explicit SessionWorld(int players) {
        engine::StaticRegistry::resetAll();
        engine::Log::setStderr(false);
        world = std::make_unique<engine::World>();
        engine::Prefs::setString("MyNick", "benchself");
        auto* go = world->createObject("Online");
        server = go->addComponent<EchoServer>();
        server->players = players;
        session = go->addComponent<CoolMultiplayerManager>();
        session->_playerPrefab = scenes::remotePlayerTemplate();
        world->createObject("Car")->addComponent<PlayerGameObject>();
        world->runFrames(2);
        session->JoinRoomResult();
        world->runSeconds(2.5);
    }
};

// Applying one answer of 50 players × 12 ticks to the session's remote players (matched by nickname).
void BM_SessionAppliesRoomData50x12(benchmark::State& state) {
    SessionWorld w(50);
    const std::string answer = roomData(50, 12, 100);
    w.session->UpdateFromServer(answer);
    for (auto _ : state) w.session->UpdateFromServer(answer);
    if (w.session->roomPlayers.size() != 50) state.SkipWithError("the room does not hold 50 players");
}
BENCHMARK(BM_SessionAppliesRoomData50x12)->Unit(benchmark::kMicrosecond);

// A headless frame of a scene holding only the session, the local car and 20 remote players, with
// ticks sampled in real time and one report answered every 2 s: the session's own share of a frame.
void BM_SessionFrameWith20RemotePlayers(benchmark::State& state) {
    SessionWorld w(20);
    for (auto _ : state) w.world->tick(1.f / 60.f);
    if (w.session->roomPlayers.size() != 20 || w.server->reports < 1)
        state.SkipWithError(
            ("the session did not keep 20 remote players: " + std::to_string(w.session->roomPlayers.size()) +
             " players, " + std::to_string(w.server->reports) + " reports")
                .c_str());
    state.counters["reports"] = w.server->reports;
}
BENCHMARK(BM_SessionFrameWith20RemotePlayers)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
