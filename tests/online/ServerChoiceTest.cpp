/*
 * Checks how the game settles on a multiplayer server and what follows from that choice. A stored
 * address wins; otherwise the local address is used, and an installed host may start a server
 * inside this process. The first fixture calls the choice directly, with a counting host or the
 * embedded server; the second loads the city scene and waits for it to be online or to fail. The
 * host and the log setting are shared by the whole process, so teardown puts them back. Sockets
 * and files are real, hence the waits on wall-clock time.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/EmbeddedServer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/LocalServerHost.h"
#include "game/online/MPButton.h"
#include "game/online/ServerManager.h"
#include "scenes/Scenes.h"
#include "server/core/GameServer.h"
#include "server/core/Log.h"
#include "tests/support/Harness.h"

namespace {

using namespace std::chrono_literals;

// A listening socket on a free loopback port; closing it frees the port again.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address asks for port 0, which lets the system pick a free one; getsockname
        // then tells which, in network byte order.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(); }
    // Resetting fd to -1 lets the destructor follow an explicit close without closing a descriptor
    // number that may be in use again.
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// The listener closes on return, so the port is not held. Tests use it both as an address where
// nobody answers and as one for the embedded server to bind.
int freePort() {
    Listener l;
    return l.port;
}

// Starts nothing, but reports Started and counts the calls, so a test can tell whether the choice
// asked for a server at all.
class CountingHost : public LocalServerHost {
public:
    int calls = 0;
    Outcome ensureServing(int, const std::string&) override {
        ++calls;
        return Outcome::Started;
    }
};

class ServerChoiceTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs that overlap from sharing a folder.
        dir = std::filesystem::temp_directory_path() / ("server_choice_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        server::Log::setStderr(false);
    }
    void TearDown() override {
        // The host goes before the folder does, since an EmbeddedServer keeps its accounts file in
        // there.
        LocalServerHost::install(nullptr);
        server::Log::setStderr(true);
        std::filesystem::remove_all(dir);
    }
    testing_support::Harness h;
    std::filesystem::path dir;
};

TEST_F(ServerChoiceTest, PreferenceWinsOverTheLocalDefault) {
    auto host = std::make_unique<CountingHost>();
    // install() takes ownership, so this pointer is the way to read the counter; it must not be
    // used once the host is replaced below.
    CountingHost* counting = host.get();
    LocalServerHost::install(std::move(host));
    engine::Prefs::setString("ServerURL", "https://game.example.net/api");
    ServerChoice c = ServerChoice::choose(freePort());
    // The stored address had no slash at its end; the choice adds it.
    EXPECT_EQ(c.url, "https://game.example.net/api/");
    EXPECT_EQ(c.gameFolder, "opencity");
    EXPECT_FALSE(c.local);
    EXPECT_EQ(counting->calls, 0);

    engine::Prefs::deleteKey("ServerURL");
    // Without a preference the port argument forms the address, and the host is asked exactly
    // once.
    c = ServerChoice::choose(4567);
    EXPECT_TRUE(c.local);
    EXPECT_EQ(c.url, "http://127.0.0.1:4567/");
    EXPECT_EQ(counting->calls, 1);

    LocalServerHost::install(nullptr);  // a build without the server: the default, nothing started
    c = ServerChoice::choose(4567);
    EXPECT_FALSE(c.started);
    EXPECT_FALSE(c.unavailable);
}

TEST_F(ServerChoiceTest, StartsTheServerInProcessWhenNothingAnswers) {
    const int port = freePort();
    LocalServerHost::install(std::make_unique<EmbeddedServer>(dir));
    // Were something already answering here, the choice would use it and started would stay false.
    ASSERT_FALSE(EmbeddedServer::answers(port));
    const ServerChoice c = ServerChoice::choose(port);
    ASSERT_TRUE(c.started);
    EXPECT_TRUE(EmbeddedServer::answers(port));
    EXPECT_TRUE(h.logged("started one in this process"));
    EXPECT_TRUE(std::filesystem::exists(dir / "server-accounts.db"));
    EXPECT_FALSE(ServerChoice::choose(port).started);  // already serving

    // The game logs in to it like to any server.
    auto* go = engine::GameObject::create("Online");
    auto* sm = go->addComponent<ServerManager>();
    sm->ServerURL = c.url;
    sm->GameFolder = c.gameFolder;
    // The login answer arrives over a real connection, so frames alone are not enough: each round
    // runs one and sleeps a millisecond, for 15 seconds at most.
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (!ServerManager::LoggedIn && std::chrono::steady_clock::now() < end) {
        h.frames(1);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(ServerManager::LoggedIn);
    EXPECT_GT(sm->UserID, 0);
}

// A damaged accounts file (garbage, or a database cut short) is kept aside and the server starts with a
// fresh one: without that, every later start of the game would play offline.
TEST_F(ServerChoiceTest, ADamagedAccountsFileIsKeptAsideAndTheServerStarts) {
    const std::string garbage(3000, '\x5a');
    // The second content starts with the 16 bytes that open an SQLite 3 file, so it passes for a
    // database until more is read. The zero byte is added by itself because a string literal would
    // end there.
    for (const std::string& content : {garbage, std::string("SQLite format 3") + '\0' + garbage}) {
        // Each round starts with an empty folder; otherwise the file set aside by the first would
        // be counted in the second.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "server-accounts.db", std::ios::binary) << content;
        const int port = freePort();
        LocalServerHost::install(std::make_unique<EmbeddedServer>(dir));
        const ServerChoice c = ServerChoice::choose(port);
        EXPECT_TRUE(c.started);
        EXPECT_TRUE(EmbeddedServer::answers(port));
        EXPECT_TRUE(h.loggedError("server-accounts.db is damaged; moved aside to"));
        int aside = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            if (e.path().filename().string().rfind("server-accounts.db.corrupt-", 0) != 0) continue;
            // SQLite's side files may carry the same prefix; they are not the database and must
            // not raise the count.
            if (e.path().string().ends_with("-wal") || e.path().string().ends_with("-shm")) continue;
            ++aside;
            std::ifstream in(e.path(), std::ios::binary);
            const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(kept, content) << "the damaged file is kept as it was";
        }
        EXPECT_EQ(aside, 1);
        LocalServerHost::install(nullptr);
    }
}

TEST_F(ServerChoiceTest, LeavesAnotherListenerAloneAndReportsAFailedStart) {
    // The system completes connections to this socket, but nobody accepts or replies. The port is
    // taken all the same, so no second server is started, and the choice does not count as
    // unavailable.
    Listener other;
    LocalServerHost::install(std::make_unique<EmbeddedServer>(dir));
    ServerChoice c = ServerChoice::choose(other.port);
    EXPECT_FALSE(c.started);
    EXPECT_FALSE(c.unavailable);

    // Nothing answers and the accounts cannot be stored: no server, the game plays offline.
    LocalServerHost::install(std::make_unique<EmbeddedServer>("/proc/no-such-dir"));
    // No folder can be created under /proc, whatever rights the test runs with, so the host cannot
    // store its accounts.
    c = ServerChoice::choose(freePort());
    EXPECT_FALSE(c.started);
    EXPECT_TRUE(c.unavailable);
    EXPECT_TRUE(h.loggedError("playing offline"));
}

// The city scene with a server that answers: online in room 9 with the hub showing it; with none the
// game plays offline and the light stays red.
class FreeMapOnlineTest : public testing::Test {
protected:
    void SetUp() override {
        server::Log::setStderr(false);
        ServerChoice::NetworkAllowed = true;
        scenes::registerScenes(h->sceneList());
    }
    void TearDown() override { server::Log::setStderr(true); }

    // Tests done() before each frame, so a condition that already holds costs nothing, and returns
    // false once the wall-clock limit has passed. The short sleep gives the network threads time
    // to work.
    template <class F>
    bool runUntil(F done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            h.frames(1);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Looks the button up on each call, so it also works after a scene load; null when the scene
    // has none.
    engine::Image* light() {
        auto* b = h->findObjectOfType<MPButton>();
        return b ? b->inicatorImg.get() : nullptr;
    }

    testing_support::Harness h;
};

TEST_F(FreeMapOnlineTest, GoesOnlineInTheCityRoom) {
    const auto db =
        std::filesystem::temp_directory_path() / ("freemap_online_" + std::to_string(::getpid()) + ".db");
    server::Options o;
    o.host = "127.0.0.1";
    // Port 0 leaves the choice to the system. The real port is therefore read after start(), and
    // the preference is stored before the scene loads, because the scene takes its address from
    // it.
    o.port = 0;
    o.dbPath = db.string();
    // The cheapest password hashing keeps the login short.
    o.argon2 = server::Argon2Cost::Min;
    o.threads = 4;
    server::GameServer game(o);
    ASSERT_TRUE(game.start());
    engine::Prefs::setString("ServerURL", "http://127.0.0.1:" + std::to_string(game.port()));
    ASSERT_TRUE(h->loadSceneNow("FreeMap"));
    auto* online = h->find("Online");
    ASSERT_NE(online, nullptr);
    auto* session = online->getComponent<CoolMultiplayerManager>();
    auto* sm = online->getComponent<ServerManager>();
    ASSERT_TRUE(session && sm);
    EXPECT_EQ(sm->ServerURL, "http://127.0.0.1:" + std::to_string(game.port()) + "/");
    // Being online is not enough for the checks below: the player count comes with an update, and
    // it is "1" because nobody else is in the room.
    ASSERT_TRUE(runUntil([&] { return session->IsOnline() && session->updatesCounter > 0; }, 15));
    EXPECT_EQ(sm->CurrentRoom(), "9");
    EXPECT_EQ(session->_nickT->text, session->userProfile->NickName);
    EXPECT_EQ(session->_onlineT->text, "1");
    ASSERT_NE(light(), nullptr);
    EXPECT_EQ(light()->color, (engine::Color{0, 1, 0, 1}));
    // The online button turns it off.
    h->findObjectOfType<MPButton>()->gameObject().getComponent<engine::Button>()->click();
    h.frames(1);
    EXPECT_FALSE(session->IsOnline());
    EXPECT_EQ(light()->color, (engine::Color{1, 0, 0, 1}));
    // The server stops before its database is removed, together with the -wal and -shm files
    // SQLite may leave beside it.
    game.stop();
    for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(db.string() + s);
}

TEST_F(FreeMapOnlineTest, NoServerMeansOfflineWithARedLight) {
    engine::Prefs::setString("ServerURL", "http://127.0.0.1:" + std::to_string(freePort()) + "/");
    ASSERT_TRUE(h->loadSceneNow("FreeMap"));
    auto* session = h->findObjectOfType<CoolMultiplayerManager>();
    ASSERT_NE(session, nullptr);
    // Nothing listens on the port, so the login fails; its error message is the sign to wait for.
    ASSERT_TRUE(runUntil([&] { return h.loggedError("Auth"); }, 10));
    // A few more frames show that the session stays offline after the failure.
    h.frames(5);
    EXPECT_FALSE(session->IsOnline());
    EXPECT_EQ(light()->color, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(session->_onlineT->text, "...");
}

}  // namespace
