#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <thread>

#include "server/core/GameServer.h"
#include "server/core/Log.h"
#include "server/tests/support/ServerTestKit.h"
#include "server/tests/support/TestBackends.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using Fields = std::vector<std::pair<std::string, std::string>>;

using test::kPassA;
using test::kPassB;

struct Answer {
    int status = 0;
    std::string body;
};

// Several server processes' worth of GameServers on one PostgreSQL and one Redis.
class SharedBackend : public testing::Test {
protected:
    void TearDown() override { servers.clear(); }
    Options optionsFor(const std::string& db, const std::string& rooms) {
        Options o = test::loopbackOptions(db, 2);
        o.roomsUri = rooms;
        o.flushPeriod = 50ms;
        return o;
    }
    GameServer& add(const Options& o) {
        servers.push_back(std::make_unique<GameServer>(o));
        EXPECT_TRUE(servers.back()->start()) << servers.back()->error();
        return *servers.back();
    }
    static Answer post(GameServer& s, const std::string& endpoint, const Fields& fields) {
        httplib::Client client("127.0.0.1", s.port());
        httplib::Params params(fields.begin(), fields.end());
        auto res = client.Post(("/game/" + endpoint).c_str(), params);
        return res ? Answer{res->status, res->body} : Answer{0, "<no answer>"};
    }
    static std::string auth(GameServer& s, const std::string& login, const std::string& pass) {
        return post(s, "usercontroller.php", {{"Request", "Auth"}, {"Login", login}, {"Password", pass}})
            .body;
    }
    static Answer room(GameServer& s, const std::string& request, const std::string& login, int id,
                       const std::string& pass, const std::string& roomId, const std::string& data = "") {
        Fields f = {
            {"Request", request}, {"Login", login}, {"UserID", std::to_string(id)}, {"Password", pass}};
        if (!roomId.empty()) f.push_back({"RoomID", roomId});
        if (!data.empty()) f.push_back({"ONLINEDATA", data});
        return post(s, "roomcontroller.php", f);
    }

    test::CapturedLog log;
    test::TestBackends backends;
    std::vector<std::unique_ptr<GameServer>> servers;
};

TEST_F(SharedBackend, AnyServerServesAnyAccountAndRoom) {
    std::string why;
    if (!backends.openPostgres(why) || !backends.openRedis(why)) GTEST_SKIP() << why;
    Options o = optionsFor(backends.postgresUri(), backends.redisUri());
    GameServer &a = add(o), &b = add(o);
    EXPECT_EQ(auth(a, "PLAYERAAAAAAAAAA", kPassA), "Auth?1|0||0|-1");
    // The account made on one server logs in on the other, with the same id.
    EXPECT_EQ(auth(b, "PLAYERAAAAAAAAAA", kPassA), "Auth?1|0||0|-1");
    EXPECT_EQ(auth(b, "PLAYERBBBBBBBBBB", kPassB), "Auth?2|0||0|-1");
    EXPECT_EQ(auth(a, "PLAYERBBBBBBBBBB", kPassA).rfind("!", 0), 0u);

    EXPECT_EQ(room(a, "JoinRoom", "PLAYERAAAAAAAAAA", 1, kPassA, "7").body, "JoinRoom?7");
    // Joined on one server, reporting through another: the room is the same.
    EXPECT_EQ(room(b, "UpdateUserONLINE", "PLAYERAAAAAAAAAA", 1, kPassA, "7", "amy|3|-1|1%%door|open").body,
              "GetRoomDataONLINE?door|open^1%amy|3|-1|1%");
    EXPECT_EQ(room(b, "JoinRoom", "PLAYERBBBBBBBBBB", 2, kPassB, "7").body, "JoinRoom?7");
    EXPECT_EQ(room(a, "UpdateUserONLINE", "PLAYERBBBBBBBBBB", 2, kPassB, "7", "bob|1|-1|1%%lamp|on").body,
              "GetRoomDataONLINE?door|open&lamp|on^1%amy|3|-1|1%#2%bob|1|-1|1%");
    EXPECT_EQ(post(a, "roomcontroller.php", {{"Request", "RoomsOnline"}}).body, "RoomsOnline?7/amy|bob");
    EXPECT_EQ(post(b, "roomcontroller.php", {{"Request", "GetRooms"}}).body, "GetRooms?7/2");
    EXPECT_EQ(room(a, "LeaveRoom", "PLAYERAAAAAAAAAA", 1, kPassA, "").body, "UpdateUser?left");
    EXPECT_EQ(post(b, "roomcontroller.php", {{"Request", "RoomsOnline"}}).body, "RoomsOnline?7/bob");
    // A profile learnt on one server is what the other hands out at the next log-in.
    std::this_thread::sleep_for(200ms);
    servers.clear();
    GameServer& c = add(o);
    EXPECT_EQ(auth(c, "PLAYERAAAAAAAAAA", kPassA), "Auth?1|0|amy|0|-1");
}

// A Redis of this test's own, so it can be stopped and started again. Its port lies below the kernel's
// ephemeral range: a port inside it can be taken at any moment by another process's outgoing connection
// (or by the server's own reconnect attempts while this Redis is down), and the restart then fails.
class OwnRedis {
public:
    ~OwnRedis() { stop(); }
    // On a free port of its own; another port when one was taken between the check and the bind.
    bool start() {
        std::mt19937 pick(std::random_device{}());
        const int top = std::max(ephemeralLow(), 12000);
        for (int attempt = 0; attempt < 20; ++attempt) {
            port_ = std::uniform_int_distribution<int>(10000, top - 1)(pick);
            if (!accepts() && restart()) return true;
        }
        return false;
    }
    // Again on the same port, as the server's configuration names it. Generous: a loaded machine can
    // take seconds to start a process.
    bool restart() {
        pid_ = fork();
        if (pid_ == 0) {
            std::string port = std::to_string(port_);
            execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1", "--save",
                   "", "--appendonly", "no", "--loglevel", "warning", static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Our child still running and the port accepting: not some other server that took it.
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            if (accepts()) return true;
            std::this_thread::sleep_for(20ms);
        }
        stop();
        return false;
    }
    int port() const { return port_; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    bool accepts() const {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return ok;
    }
    static int ephemeralLow() {
        std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
        int low = 32768;
        range >> low;
        return range ? low : 32768;
    }
    int port_ = -1;
    pid_t pid_ = -1;
};

TEST_F(SharedBackend, ALostRedisIsAnsweredAsAServerErrorUntilItIsBack) {
    if (std::system("command -v redis-server >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "redis-server not installed";
    OwnRedis redis;
    if (!redis.start()) GTEST_SKIP() << "redis-server did not start";
    const int port = redis.port();
    std::string dir = testing::TempDir() + "/shared_backend_" + std::to_string(::getpid()) + ".db";
    GameServer& s = add(optionsFor(dir, "redis://127.0.0.1:" + std::to_string(port)));
    EXPECT_EQ(auth(s, "PLAYERAAAAAAAAAA", kPassA), "Auth?1|0||0|-1");
    EXPECT_EQ(room(s, "JoinRoom", "PLAYERAAAAAAAAAA", 1, kPassA, "1").body, "JoinRoom?1");

    redis.stop();
    // A passing error (HTTP 500), so the client asks again; a join keeps its label.
    Answer report = room(s, "UpdateUserONLINE", "PLAYERAAAAAAAAAA", 1, kPassA, "1", "amy|3|-1|1%%");
    EXPECT_EQ(report.status, 500);
    EXPECT_EQ(report.body, "!Server error, try again");
    Answer join = room(s, "JoinRoom", "PLAYERAAAAAAAAAA", 1, kPassA, "1");
    EXPECT_EQ(join.status, 500);
    EXPECT_EQ(join.body, "JoinRoom?!Server error, try again");
    EXPECT_EQ(post(s, "roomcontroller.php", {{"Request", "GetRooms"}}).body, "!Server error, try again");
    EXPECT_TRUE(Log::contains("lost")) << "the lost connection is logged";
    auto health = httplib::Client("127.0.0.1", s.port()).Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->body, "ok");

    ASSERT_TRUE(redis.restart());
    // Server errors until the reconnect pause is over and a connection is made (however slow the
    // machine), then a Redis that came back empty knows no room: the player joins again and plays on.
    Answer back;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do {
        back = room(s, "UpdateUserONLINE", "PLAYERAAAAAAAAAA", 1, kPassA, "1", "amy|3|-1|1%%");
        if (back.status != 500) break;
        ASSERT_EQ(back.body, "!Server error, try again");
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(back.body, "!Not in this room");
    EXPECT_EQ(room(s, "JoinRoom", "PLAYERAAAAAAAAAA", 1, kPassA, "1").body, "JoinRoom?1");
    EXPECT_EQ(room(s, "UpdateUserONLINE", "PLAYERAAAAAAAAAA", 1, kPassA, "1", "amy|3|-1|1%%").body,
              "GetRoomDataONLINE?^1%amy|3|-1|1%");
    EXPECT_TRUE(Log::contains("reconnected to Redis"));
    // Scripts flushed under a live connection: it loads its script again and answers.
    redisContext* admin = redisConnect("127.0.0.1", port);
    ASSERT_TRUE(admin && !admin->err);
    if (auto* reply = static_cast<redisReply*>(redisCommand(admin, "SCRIPT FLUSH"))) freeReplyObject(reply);
    redisFree(admin);
    EXPECT_EQ(room(s, "UpdateUserONLINE", "PLAYERAAAAAAAAAA", 1, kPassA, "1", "amy|4|-1|1%%").body,
              "GetRoomDataONLINE?^1%amy|4|-1|1%");
    servers.clear();
    test::removeDatabase(dir);
}

TEST_F(SharedBackend, ALostPostgresConnectionIsReopenedForTheNextRequest) {
    std::string why;
    if (!backends.openPostgres(why)) GTEST_SKIP() << why;
    GameServer& s = add(optionsFor(backends.postgresUri(), ""));
    EXPECT_EQ(auth(s, "PLAYERAAAAAAAAAA", kPassA), "Auth?1|0||0|-1");
    ASSERT_TRUE(backends.dropPostgresConnections());
    std::this_thread::sleep_for(100ms);
    // The statement that finds the connection gone runs again on a new one.
    EXPECT_EQ(auth(s, "PLAYERBBBBBBBBBB", kPassB), "Auth?2|0||0|-1");
    EXPECT_TRUE(Log::contains("connection to PostgreSQL lost"));
    EXPECT_TRUE(Log::contains("reconnected to PostgreSQL"));
}

TEST_F(SharedBackend, AnUnreachableBackEndStopsTheStartWithAReason) {
    GameServer pg(optionsFor("postgresql://127.0.0.1:1/none", ""));
    EXPECT_FALSE(pg.start());
    EXPECT_TRUE(Log::contains("cannot connect to PostgreSQL"));
    std::string dir = testing::TempDir() + "/unreachable_" + std::to_string(::getpid()) + ".db";
    GameServer redis(optionsFor(dir, "redis://127.0.0.1:1"));
    EXPECT_FALSE(redis.start());
    EXPECT_TRUE(Log::contains("room store: Redis on 127.0.0.1:1 does not answer"));
    test::removeDatabase(dir);
}

}  // namespace
}  // namespace server
