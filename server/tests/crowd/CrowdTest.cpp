#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "server/core/GameServer.h"
#include "server/core/Log.h"

namespace server {
namespace {

using namespace std::chrono_literals;

std::string post(int port, const std::string& endpoint, const httplib::Params& params) {
    // The game's request timeout: two report periods and a second.
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    auto res = client.Post(("/game/" + endpoint).c_str(), params);
    return res ? res->body : "<no answer>";
}

// At production hashing cost, a crowd of first log-ins must all be answered within the client's
// request timeout (two report periods and a second: 5 s), and must not hold up other requests.
TEST(Crowd, SixtyFirstLogInsAtProductionCostAnswerWithinTheClientTimeout) {
    Log::setStderr(false);
    Options o;
    o.host = "127.0.0.1";
    o.port = 0;
    o.gameFolder = "game";
    o.dbPath =
        (std::filesystem::temp_directory_path() / ("crowd_" + std::to_string(::getpid()) + ".db")).string();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(o.dbPath + suffix);
    o.argon2 = Argon2Cost::Interactive;
    o.threads = 16;
    o.accountsPerAddressHour = 1000;  // every player here comes from loopback
    o.readsPerSecond = 1000;          // and so does the watcher polling the room list
    o.hashQueuePerAddress = 64;
    GameServer s(o);
    ASSERT_TRUE(s.start());
    constexpr int kPlayers = 60;
    std::vector<std::string> answers(kPlayers);
    std::atomic<bool> crowdDone{false};
    std::atomic<long long> slowestOther{0};
    std::thread other([&] {
        while (!crowdDone) {
            auto t = std::chrono::steady_clock::now();
            EXPECT_EQ(post(s.port(), "roomcontroller.php", {{"Request", "RoomsOnline"}}), "RoomsOnline?");
            long long ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
                    .count();
            slowestOther = std::max(slowestOther.load(), ms);
            std::this_thread::sleep_for(20ms);
        }
    });
    auto logInAll = [&] {
        std::vector<std::thread> players;
        for (int i = 0; i < kPlayers; ++i)
            players.emplace_back([&, i] {
                char login[32];
                std::snprintf(login, sizeof(login), "CROWDPLAYER%05d", i);
                answers[i] = post(s.port(), "usercontroller.php",
                                  {{"Request", "Auth"},
                                   {"Login", login},
                                   {"Password", "0123456789abcdef0123456789abcdef"}});
            });
        for (std::thread& t : players) t.join();
    };
    logInAll();
    crowdDone = true;
    other.join();
    for (int i = 0; i < kPlayers; ++i) EXPECT_EQ(answers[i].rfind("Auth?", 0), 0u) << i << ": " << answers[i];
    // Other requests do not wait for the hashing: far below the client's timeout.
    EXPECT_LT(slowestOther.load(), 1000);
    // The same crowd again: verified logins cost no hashing and answer at once.
    logInAll();
    for (int i = 0; i < kPlayers; ++i) EXPECT_EQ(answers[i].rfind("Auth?", 0), 0u) << i << ": " << answers[i];
    httplib::Client metrics("127.0.0.1", s.port());
    auto text = metrics.Get("/metrics");
    ASSERT_TRUE(text);
    EXPECT_NE(text->body.find("\nopencity_password_hashes_total 60\n"), std::string::npos);
    s.stop();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(o.dbPath + suffix);
    Log::setStderr(true);
}

}  // namespace
}  // namespace server
