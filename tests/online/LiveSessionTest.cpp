#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/MPPlayer.h"
#include "game/online/PlayerGameObject.h"
#include "game/online/RoomStateManager.h"
#include "game/online/ServerManager.h"
#include "server/core/GameServer.h"
#include "server/core/Log.h"
#include "tests/online/RemoteTemplate.h"
#include "tests/support/Harness.h"

// Two game sessions against the real game server. Every manager's Instance is process-wide, as in the
// game, so the second player runs in a forked process; the two talk only through the server, and
// through a pipe that reports what the second one saw and when (steady clock, shared by both).
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPeriodMs = 400;
constexpr int kTicks = 4;
constexpr int kTimeoutMs = 1500;

double now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// A pipe end read line by line without blocking the frame loop.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }
    bool next(std::string& line) {
        char buf[256];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            pending_.append(buf, static_cast<size_t>(n));
        }
        const size_t nl = pending_.find('\n');
        if (nl == std::string::npos) return false;
        line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return true;
    }

private:
    int fd_;
    std::string pending_;
};

void writeLine(int fd, const std::string& line) {
    const std::string s = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(fd, s.data(), s.size());
}

// One player: the FreeMap room (build index 8, room 9) with the request layer, the session, the room
// state and a local car, on a world whose frames follow the wall clock.
struct Player {
    testing_support::Harness h;
    CoolMultiplayerManager* session = nullptr;
    ServerManager* server = nullptr;
    RoomStateManager* rooms = nullptr;
    double last = now();

    explicit Player(const std::string& url, engine::Vec3 at) {
        h.addScene(8, "FreeMap", [url, at](engine::World&) {
            auto* go = engine::GameObject::create("Online");
            auto* sm = go->addComponent<ServerManager>();
            sm->ServerURL = url;
            sm->GameFolder = "opencity";
            go->addComponent<CoolMultiplayerManager>()->_playerPrefab =
                testing_support::remotePlayerTemplate();
            auto* rs = go->addComponent<RoomStateManager>();
            rs->roomParams.push_back({"door", "closed", {}});
            auto* car = engine::GameObject::create("Car");
            car->transform().setPosition(at);
            car->addComponent<PlayerGameObject>();
        });
        h->loadSceneNow(8);
        session = h->findObjectOfType<CoolMultiplayerManager>();
        server = h->findObjectOfType<ServerManager>();
        rooms = h->findObjectOfType<RoomStateManager>();
    }

    void frame() {
        const double t = now();
        h.frames(1, static_cast<float>(t - last));
        last = t;
        std::this_thread::sleep_for(4ms);
    }
    template <class F>
    bool pumpUntil(F done, double seconds = 15) {
        const double end = now() + seconds;
        while (!done()) {
            if (now() > end) return false;
            frame();
        }
        return true;
    }
    bool inRoom() const { return session->IsOnline() && session->updatesCounter > 0; }
    bool sees(const std::string& nick) const {
        for (const auto& p : session->roomPlayers)
            if (p && p->Nickname == nick) return true;
        return false;
    }
    const std::string& nick() const { return session->userProfile->NickName; }
};

// The second player, in the child: reports its nickname, when it saw the first player, when the room
// state change arrived, and then quits without a word (as a closed game does).
int runSecondPlayer(int fromParent, int toParent) {
    LineReader in(fromParent);
    std::string line;
    while (!in.next(line)) std::this_thread::sleep_for(1ms);
    const std::string url = line;
    Player b(url, {50, 0, 80});
    if (!b.pumpUntil([&] { return b.inRoom(); })) return 10;
    writeLine(toParent, "nick " + b.nick() + " " + std::to_string(now()));
    std::string other;
    if (!b.pumpUntil([&] {
            if (in.next(line) && line.rfind("nick ", 0) == 0) other = line.substr(5);
            return !other.empty() && b.sees(other);
        }))
        return 11;
    writeLine(toParent, "saw " + std::to_string(now()));
    if (!b.pumpUntil([&] { return b.rooms->find("door")->Data == "open"; })) return 12;
    writeLine(toParent, "door " + std::to_string(now()));
    writeLine(toParent, "quit " + std::to_string(now()));
    return 0;
}

TEST(LiveSessionTest, TwoPlayersShareRoomNineThroughTheRealServer) {
    int down[2], up[2];
    ASSERT_EQ(::pipe(down), 0);
    ASSERT_EQ(::pipe(up), 0);
    // Fork before any thread exists: the server and the HTTP client start afterwards in each process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(down[1]);
        ::close(up[0]);
        ::_exit(runSecondPlayer(down[0], up[1]));
    }
    ::close(down[0]);
    ::close(up[1]);

    const auto db =
        std::filesystem::temp_directory_path() / ("live_session_" + std::to_string(::getpid()) + ".db");
    server::Options options;
    options.host = "127.0.0.1";
    options.port = 0;
    options.gameFolder = "opencity";
    options.dbPath = db.string();
    options.argon2 = server::Argon2Cost::Min;
    options.threads = 4;
    options.reportPeriodMs = kPeriodMs;
    options.ticksPerReport = kTicks;
    options.playerTimeout = std::chrono::milliseconds(kTimeoutMs);
    server::Log::setStderr(false);
    auto game = std::make_unique<server::GameServer>(options);
    ASSERT_TRUE(game->start());
    const std::string url = "http://127.0.0.1:" + std::to_string(game->port()) + "/";
    writeLine(down[1], url);

    LineReader fromB(up[0]);
    std::string line, bNick;
    double bJoined = 0, bSaw = 0, bDoor = 0, bQuit = 0;
    auto readB = [&] {
        while (fromB.next(line)) {
            std::istringstream s(line);
            std::string what;
            s >> what;
            if (what == "nick") s >> bNick >> bJoined;
            if (what == "saw") s >> bSaw;
            if (what == "door") s >> bDoor;
            if (what == "quit") s >> bQuit;
        }
    };
    {
        Player a(url, {10, 0, 20});
        ASSERT_TRUE(a.pumpUntil([&] { return a.inRoom(); }));
        EXPECT_FLOAT_EQ(CoolMultiplayerManager::ReportingDelay, kPeriodMs / 1000.f);
        EXPECT_EQ(CoolMultiplayerManager::TransformTicks, kTicks);
        EXPECT_EQ(a.server->CurrentRoom(), "9");
        writeLine(down[1], "nick " + a.nick());

        // Each sees the other by nickname within a report period of both being in the room.
        double aSaw = 0;
        ASSERT_TRUE(a.pumpUntil([&] {
            readB();
            if (!bNick.empty() && a.sees(bNick) && !aSaw) aSaw = now();
            return aSaw && bSaw;
        })) << "B joined "
            << bJoined << " saw " << bSaw;
        ASSERT_NE(bNick, a.nick());
        const double period = kPeriodMs / 1000.0;
        std::printf("seen after %.3f s (A) and %.3f s (B)\n", aSaw - bJoined, bSaw - bJoined);
        EXPECT_LE(aSaw - bJoined, period + 0.25);
        EXPECT_LE(bSaw - bJoined, period + 0.25);
        ASSERT_EQ(a.session->roomPlayers.size(), 1u);
        MPPlayer* b = a.session->roomPlayers[0].get();
        EXPECT_NEAR(b->drawnPosition().x, 50.f, 0.01f);
        EXPECT_NEAR(b->drawnPosition().z, 80.f, 0.01f);

        // A room-state change made here arrives there.
        const double changed = now();
        a.rooms->SetParamLocally("door", "open");
        ASSERT_TRUE(a.pumpUntil([&] {
            readB();
            return bDoor > 0;
        }));
        std::printf("room state arrived after %.3f s\n", bDoor - changed);
        EXPECT_LE(bDoor - changed, 3 * period + 0.25);

        // B quits without leaving: the server drops it after its timeout and A removes it.
        ASSERT_TRUE(a.pumpUntil([&] {
            readB();
            return bQuit > 0 && !a.sees(bNick);
        }));
        std::printf("removed %.3f s after the quit\n", now() - bQuit);
        EXPECT_LE(now() - bQuit, kTimeoutMs / 1000.0 + 2 * period + 0.25);
        EXPECT_TRUE(a.h.logged("deleted player with name:" + bNick));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    game.reset();
    server::Log::setStderr(true);
    for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(db.string() + s);
}

}  // namespace
