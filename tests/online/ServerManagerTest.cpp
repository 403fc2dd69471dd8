/*
 * Checks the client's request layer at three depths. Some tests pass an answer body straight to
 * HandleAnswer with the folder "NONE", so no traffic is involved; others send real requests to a
 * scripted HTTP server or to the real GameServer, both on loopback inside this process. The game
 * clock is driven by hand through the harness while HTTP runs on real time, so the network tests
 * loop through runUntil until a condition holds. FakeSession and FakeRooms sit in the scene as
 * receivers and record what reaches them. Prefs and the statics of ServerManager and NetConfig are
 * shared state, so a case that depends on them starts from a fresh harness.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/base/Hash.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/ui/Widgets.h"
#include "game/online/IOnlineSession.h"
#include "game/online/NetConfig.h"
#include "game/online/RemoteConfigManager.h"
#include "game/online/ServerManager.h"
#include "game/online/UserProfile.h"
#include "game/services/RemoteConfig.h"
#include "server/core/GameServer.h"
#include "server/core/Log.h"
#include "tests/support/Harness.h"

namespace {

using namespace std::chrono_literals;
using engine::Prefs;

// Records what the request layer tells the online session.
class FakeSession : public engine::Component, public IOnlineSession {
public:
    int joinResults = 0;
    int regenerated = 0;
    // One entry per reported log-in, so a test can tell no log-in from a repeated one as well as
    // check the ID.
    std::vector<int32_t> connected;
    std::vector<std::string> roomData;
    void JoinRoomResult() override { ++joinResults; }
    void UpdateFromServer(const std::string& answer) override { roomData.push_back(answer); }
    void RegenerateUserProfile() override { ++regenerated; }
    void ConnectedResult(int32_t userId) override { connected.push_back(userId); }
};

class FakeRooms : public engine::Component, public IRoomsOnlineReceiver {
public:
    std::vector<std::string> lists;
    void RoomsOnlineRecieved(const std::string& answer) override { lists.push_back(answer); }
};

// Steps frames until done() holds. The 15 second limit is wall time, while dt sets how far the
// game clock moves per frame, so dt = 0.1 lets game timeouts pass long before real ones. It
// returns false on timeout, so callers wrap it in ASSERT_TRUE rather than go on with a
// half-finished exchange.
template <class F>
bool runUntil(testing_support::Harness& h, F done, float dt = 1.f / 60.f) {
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        h.frames(1, dt);
        // Gives the transfer and server threads real time to work between frames; without it the
        // loop would race through game time while an answer is still on its way.
        std::this_thread::sleep_for(200us);
    }
    return true;
}

// A scene object holding the request layer, the fake session and the held-back label.
struct Online {
    ServerManager* server = nullptr;
    FakeSession* session = nullptr;
    engine::GameObject* label = nullptr;
    engine::Text* labelText = nullptr;

    Online(engine::World& w, std::string url, std::string folder) {
        // The scope spans the whole constructor, so the URL, the folder, the label and the session
        // are all in place by the time it closes.
        engine::World::BuildScope scope(w);
        auto* go = w.createObject("Online");
        label = w.createObject("BadRequests");
        labelText = label->addComponent<engine::Text>();
        server = go->addComponent<ServerManager>();
        server->ServerURL = std::move(url);
        server->GameFolder = std::move(folder);
        server->_badReqT = labelText;
        server->_badReqLabel = label;
        session = go->addComponent<FakeSession>();
    }
};

// Answer handling needs no network: each body is handled as if it answered the request.
class AnswerTest : public testing::Test {
protected:
    testing_support::Harness h;
    // Declaration order matters here: the world must exist before online is built in it, and
    // online before sm binds to its server.
    Online online{h.world(), "http://127.0.0.1:9/", "NONE"};
    ServerManager& sm = *online.server;

    // The two lists run in parallel: fields[i] names the form field whose value is values[i]. The
    // entry under "Request" gives the request its kind.
    ServerManager::RequestProcessing request(std::vector<std::string> fields,
                                             std::vector<std::string> values) {
        return ServerManager::RequestProcessing(std::move(fields), std::move(values), "NONE/x.php");
    }
    ServerManager::RequestProcessing authRequest() { return request({"Request", "Login"}, {"Auth", "L"}); }
};

TEST_F(AnswerTest, FramingAndLabels) {
    h.frames(1);
    // Created without a receiver on purpose: the RoomsOnline row in the table expects the "No
    // RoomsOnline.Instance" line, and the receiver is added only after the loop.
    auto rooms = h->createObject("Rooms");
    struct Case {
        const char* body;
        const char* line;
        bool error;
    };
    const Case cases[] = {
        {"", "Config Empty answer from server", true},
        {"!Room is full", "Error: Room is full", true},
        {"no label here", "Error not enought data in answer: no label here", true},
        {"DebugInfo?hello", "DEBUG INFO:hello", false},
        {"Strange?stuff", "Unsopported request:Strange with asnwer:stuff", false},
        {"RoomsOnline?FreeMap/bob|ann&Race.1/", "No RoomsOnline.Instance", false},
        {"Config?500%10%3?ignored", "Net config: 500%10%3", false},  // the text between two '?'
        {"DebugInfo?a\nforged line", "DEBUG INFO:a\\x0aforged line", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Capture restarts for each row, so a line logged by an earlier body cannot satisfy a
        // later check.
        engine::Log::startCapture();
        // The request is a Config one in all rows, although the bodies carry other labels. This
        // pins down that the text before the first '?' picks the handler, not the kind of the
        // request.
        sm.HandleAnswer(request({"Request"}, {"Config"}), c.body);
        EXPECT_TRUE(
            engine::Log::contains(c.error ? engine::LogLevel::Error : engine::LogLevel::Message, c.line));
    }
    // The Config row carried 500 milliseconds, which is stored as 0.5 seconds; the row after it
    // must leave that value alone.
    EXPECT_FLOAT_EQ(NetConfig::ReportingDelay, 0.5f);

    auto* receiver = rooms->addComponent<FakeRooms>();
    sm.HandleAnswer(request({"Request"}, {"RoomsOnline"}), "RoomsOnline?FreeMap/bob|ann&Race.1/");
    // There is no '/' between a room name and its players, so the receiver's list must still hold
    // just the first answer.
    sm.HandleAnswer(request({"Request"}, {"RoomsOnline"}), "RoomsOnline?FreeMap");  // malformed: dropped
    EXPECT_EQ(receiver->lists, std::vector<std::string>{"FreeMap/bob|ann&Race.1/"});
    // None of these answers marks the server as connected. In the log-in tests below an Auth
    // answer does, even one whose content is refused.
    EXPECT_FALSE(sm.IsConnected());
    EXPECT_TRUE(sm.CurrentRoom().empty());
}

// Failures are grouped by kind and text. Five equal refusals give one line and four suppressed
// ones; the join refusal gets its own line at once; after 61 seconds the next equal refusal is
// logged again and reports the four that were swallowed.
TEST_F(AnswerTest, RepeatedFailuresLogOncePerMinute) {
    for (int i = 0; i < 5; ++i)
        sm.HandleAnswer(request({"Request"}, {"UpdateUserONLINE"}), "!Not in this room");
    EXPECT_EQ(engine::Log::count("Error: Not in this room"), 1u);
    sm.HandleAnswer(request({"Request"}, {"JoinRoom"}), "!Room is full");  // another kind
    EXPECT_EQ(engine::Log::count("Error: Room is full"), 1u);
    // One second past the minute, so the window has surely closed.
    h.seconds(61);
    sm.HandleAnswer(request({"Request"}, {"UpdateUserONLINE"}), "!Not in this room");
    EXPECT_EQ(engine::Log::count("Error: Not in this room"), 2u);
    EXPECT_TRUE(h.logged("(4 more like it"));
}

// One fresh launch per case, so no stored key or static leaks from the case before.
TEST(LoginAnswerTest, LoginAnswerStoresIdentityAndKeepsOwnSkinAndPet) {
    struct Case {
        // An empty optional leaves the key unwritten, which is a different case from a stored 0.
        std::optional<int> storedSkin, storedPet;
        const char* answer;
        int skin, pet;
    };
    // The answer holds five fields split by '|': the ID comes first, the nickname third, skin and
    // pet last. Skin 0 and pet -1 do not replace a stored choice, so 5 and 2 survive them, while 7
    // and 3 from the server win over the same stored values.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "42|0|bob|0|-1", 0, -1},  // absent keys take the server's values
        {5, 2, "42|0|bob|0|-1", 5, 2},
        {5, 2, "42|0|bob|7|3", 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        testing_support::Harness fresh;
        Online o(fresh.world(), "http://127.0.0.1:9/", "NONE");
        const auto authRequest = [] {
            return ServerManager::RequestProcessing({"Request", "Login"}, {"Auth", "L"}, "NONE/x.php");
        };
        // The keys must be in place before the answer is handled, because that is when stored and
        // received values are weighed against each other.
        if (c.storedSkin) Prefs::setInt("PlayerSkin", *c.storedSkin);
        if (c.storedPet) Prefs::setInt("PlayerPet", *c.storedPet);
        o.server->HandleAnswer(authRequest(), std::string("Auth?") + c.answer);
        EXPECT_TRUE(o.server->IsConnected());
        EXPECT_TRUE(ServerManager::LoggedIn);
        EXPECT_EQ(o.server->UserID, 42);
        EXPECT_EQ(Prefs::getInt("UserID"), 42);
        EXPECT_EQ(o.server->Nickname, "bob");
        EXPECT_EQ(Prefs::getString("MyNick"), "bob");
        // The default of 99 matches no expected value, so a key that was not written fails here
        // instead of passing as 0.
        EXPECT_EQ(Prefs::getInt("PlayerSkin", 99), c.skin);
        EXPECT_EQ(Prefs::getInt("PlayerPet", 99), c.pet);
        EXPECT_EQ(o.session->regenerated, 1);
        EXPECT_EQ(o.session->connected, std::vector<int32_t>{42});
    }
}

TEST_F(AnswerTest, NewAccountWithoutNicknameKeepsTheLocalOne) {
    Prefs::setString("MyNick", "zorbaqe");
    // The empty third field is a valid answer for an account without a name: the log-in counts,
    // and the empty name must not overwrite the stored one.
    sm.HandleAnswer(authRequest(), "Auth?7|0||0|-1");
    EXPECT_TRUE(ServerManager::LoggedIn);
    EXPECT_EQ(Prefs::getString("MyNick"), "zorbaqe");
}

// One fresh launch per case, so no stored key or static leaks from the case before.
TEST(LoginAnswerTest, MalformedLoginAnswerChangesNothing) {
    // The rows break one rule each: too few fields, an ID that is no number, an ID of 0, a '|'
    // inside the name that makes six fields, a space in the name, an unreadable skin, an empty
    // pet, separators in the name, and an ID of 2^32, which would wrap to 0 in 32 bits.
    for (const char* answer : {"1|0|x", "abc|0|bob|0|-1", "0|0|bob|0|-1", "42|0|b|ob|0|-1", "42|0|bo b|0|-1",
                               "42|0|bob|x|-1", "42|0|bob|0|", "42|0|a%b^c|0|-1", "4294967296|0|bob|0|-1"}) {
        SCOPED_TRACE(answer);
        testing_support::Harness fresh;
        Online o(fresh.world(), "http://127.0.0.1:9/", "NONE");
        const auto authRequest = [] {
            return ServerManager::RequestProcessing({"Request", "Login"}, {"Auth", "L"}, "NONE/x.php");
        };
        // A known local name makes a partial update visible: if fields were stored before the
        // whole answer was checked, this value or the UserID key would change.
        Prefs::setString("MyNick", "mine");
        o.server->HandleAnswer(authRequest(), std::string("Auth?") + answer);
        EXPECT_TRUE(o.server->IsConnected());  // the server did answer
        EXPECT_FALSE(ServerManager::LoggedIn);
        EXPECT_EQ(o.server->UserID, 0);
        EXPECT_FALSE(Prefs::hasKey("UserID"));
        EXPECT_EQ(Prefs::getString("MyNick"), "mine");
        EXPECT_TRUE(o.session->connected.empty());
        EXPECT_EQ(o.session->regenerated, 0);
        EXPECT_TRUE(engine::Log::contains(engine::LogLevel::Error, answer));
        ASSERT_EQ(o.server->BadPostsQue.size(), 1u);  // the log-in is tried again
        EXPECT_EQ(o.server->BadPostsQue[0]->Name, "Auth");
    }
}

TEST_F(AnswerTest, RoomJoinAnswers) {
    // The last value is the room asked for. It serves as the fallback when the server's answer
    // names no room.
    auto join =
        request({"Request", "Login", "UserID", "Password", "RoomID"}, {"JoinRoom", "L", "1", "P", "FreeMap"});
    // The text up to the first '@' is the room the server chose, which may differ from the one
    // requested: FreeMap was asked for and FreeMap.2 is taken over.
    sm.HandleAnswer(join, "JoinRoom?FreeMap.2@extra@more");
    EXPECT_EQ(sm.CurrentRoom(), "FreeMap.2");
    EXPECT_TRUE(h.logged("JoinRoom:FreeMap.2 result:FreeMap.2@extra@more"));
    EXPECT_EQ(online.session->joinResults, 1);

    // Here the '!' follows the label, so this is still a join answer and not the general refusal
    // that starts with '!'. CurrentRoom goes from FreeMap.2 back to the requested FreeMap.
    sm.HandleAnswer(join, "JoinRoom?!Room is full@x");
    EXPECT_EQ(sm.CurrentRoom(), "FreeMap");  // the room asked for
    EXPECT_TRUE(h.logged("Join room was not sucesfull:!Room is full"));
    EXPECT_TRUE(h.logged("(Join room) CurrentRoom set(fixed) to:FreeMap"));
    EXPECT_EQ(online.session->joinResults, 2);  // the session reports either way

    // An empty answer, an empty name before '@', a name with a space and a name with '#' are all
    // unusable. They change neither the room nor the session's count of join results.
    for (const char* bad : {"JoinRoom?", "JoinRoom?@x", "JoinRoom?a room", "JoinRoom?x#y"}) {
        sm.HandleAnswer(join, bad);
        EXPECT_EQ(sm.CurrentRoom(), "FreeMap") << bad;
    }
    EXPECT_EQ(online.session->joinResults, 2);
    ASSERT_EQ(sm.BadPostsQue.size(), 1u);  // unusable answers retry the join, once queued
    EXPECT_EQ(sm.BadPostsQue[0]->Name, "JoinRoom");
}

// pendingSyncs counts reports that went out without room data coming back. Two may be open;
// reports 3 to 9 are held back and raise badRequestsPrevented from 1 to 7. Report 10 brings it to
// 8 and goes out as a probe, so pendingSyncs becomes 3. Well-formed room data resets both
// counters.
TEST_F(AnswerTest, HoldBackUntilRoomData) {
    h.frames(1);
    // With "NONE" nothing is sent and nothing is a duplicate, but reports are still counted.
    for (int report = 1; report <= 10; ++report) {
        sm.SetUserData("data");
        if (report <= 2) {
            EXPECT_EQ(sm.pendingSyncs, report);
            EXPECT_EQ(sm.badRequestsPrevented, 0);
        } else if (report < 10) {
            EXPECT_EQ(sm.pendingSyncs, 2);  // not sent
            EXPECT_EQ(sm.badRequestsPrevented, report - 2);
        }
    }
    EXPECT_EQ(sm.badRequestsPrevented, 8);
    EXPECT_EQ(sm.pendingSyncs, 3);  // the tenth went out
    EXPECT_TRUE(h.logged("Request not sent - pendingSyncs:1"));
    EXPECT_TRUE(h.logged("Trying to restore connection"));
    EXPECT_FALSE(h.logged("Duplicate request prevented"));
    EXPECT_TRUE(online.label->activeSelf());
    // The label shows the number of held-back reports, not the number of open ones.
    EXPECT_EQ(online.labelText->text, "8");

    // The label fits but the body is no room data. If it reset the counters, a server sending
    // rubbish would end the hold-back.
    sm.HandleAnswer(request({"Request"}, {"UpdateUserONLINE"}), "GetRoomDataONLINE?no room state");
    EXPECT_EQ(sm.pendingSyncs, 3);  // malformed: nothing changes
    EXPECT_TRUE(online.session->roomData.empty());

    // The text after the '?' must reach the session unchanged, since the session does its own
    // parsing of room state and players.
    sm.HandleAnswer(request({"Request"}, {"UpdateUserONLINE"}), "GetRoomDataONLINE?a|1^5%bob|1|-1|1%");
    EXPECT_EQ(sm.pendingSyncs, 0);
    EXPECT_EQ(sm.badRequestsPrevented, 0);
    EXPECT_FALSE(online.label->activeSelf());
    EXPECT_EQ(online.session->roomData, std::vector<std::string>{"a|1^5%bob|1|-1|1%"});

    // With the switch off reports are not counted at all, so five unanswered ones leave
    // pendingSyncs at 0 and the hold-back cannot start.
    sm._optimizeBadRequests = false;
    for (int i = 0; i < 5; ++i) sm.SetUserData("data");
    EXPECT_EQ(sm.pendingSyncs, 0);
}

TEST(ServerManagerStatics, FixStringRemovesSeparators) {
    // Separators of the wire format and spaces are dropped, not replaced, while '-', '_' and '.'
    // stay. Input made of separators alone ends up empty, so callers must expect an empty result.
    EXPECT_EQ(ServerManager::FixString("a|b#c/d?e f!g@h&i-j_k.l"), "abcdefghi-j_k.l");
    EXPECT_EQ(ServerManager::FixString("|#/? !@&"), "");
}

// ---- against servers over loopback

// A scripted HTTP server: counts requests by kind and can hang on one kind.
class ScriptedServer {
public:
    // The flags and the counter are atomic because handlers run on the server's threads while the
    // test reads and sets them from its own.
    std::atomic<int> requests{0};
    std::atomic<bool> hangConfig{false};
    std::atomic<bool> release{false};

    ScriptedServer() {
        // Turns off the delayed sending of small packets, which would otherwise slow these tiny
        // answers.
        http.set_tcp_nodelay(true);
        // Matches one folder and one .php script, such as /game/x.php. Other paths do not reach
        // this handler and are not counted.
        http.Post(R"(/(\w+)/(\w+)\.php)", [this](const httplib::Request& req, httplib::Response& res) {
            // Counted before the possible hang, so a stalled request shows up in the count as
            // well.
            ++requests;
            const std::string kind = req.get_param_value("Request");
            // Holds a Config request until release is set, or for about 5 seconds (1000 waits of 5
            // ms), so a handler cannot block for good.
            if (kind == "Config" && hangConfig)
                for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(5ms);
            if (kind == "Config")
                res.set_content("Config?500%10%3", "text/plain");
            else
                res.set_content("UpdateUser?ok", "text/plain");
        });
        // Binding happens before the thread starts, so the port is already known when url() is
        // called. The constructor then waits until the server runs, so a test that ends at once
        // still stops a running server.
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~ScriptedServer() {
        // Release comes first so that a hanging handler returns; stop() then ends the listening
        // loop and join() waits for it. The thread uses http and must be finished before the
        // members are destroyed.
        release = true;
        http.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    httplib::Server http;
    std::thread thread;
    int port = 0;
};

TEST(ServerManagerOffline, NoneFolderSendsNothing) {
    ScriptedServer scripted;
    testing_support::Harness h;
    // The URL points at a live server, so a count of zero proves that the folder "NONE" stops the
    // requests, not that they failed to arrive.
    Online o(h.world(), scripted.url(), "NONE");
    h.frames(10);
    o.server->SetUserData("x");
    o.server->SetUserData("x");
    o.server->JoinRoom("", "FreeMap");
    // Real time for a stray request to reach the server before the count is read.
    std::this_thread::sleep_for(20ms);
    h.frames(10);
    EXPECT_EQ(scripted.requests, 0);
    EXPECT_TRUE(o.server->PostsSent.empty());
    EXPECT_FALSE(h.logged("Duplicate request prevented"));
}

TEST(ServerManagerOffline, StalledRequestIsRepostedAndTheOldAnswerIgnored) {
    ScriptedServer scripted;
    // Set before the request layer exists, because the Config request goes out on its own once
    // frames run.
    scripted.hangConfig = true;
    testing_support::Harness h;
    Online o(h.world(), scripted.url(), "game");
    // The manual clock runs far ahead of the wall clock, so the sweep sees the stall long before the
    // transfer's own (wall-clock) timeout.
    ASSERT_TRUE(runUntil(
        h, [&] { return h.logged("Retrying:Config"); }, 0.1f));
    EXPECT_TRUE(h.logged("Request:Config wating for:"));
    // The repost takes the place of the stalled entry. Two Config entries here would mean that
    // both answers could be accepted.
    ASSERT_EQ(std::count_if(o.server->PostsSent.begin(), o.server->PostsSent.end(),
                            [](const auto& r) { return r->Name == "Config"; }),
              1);
    // Frees the stalled handler and the reposted one, which hangs too because hangConfig is still
    // set. Both may now answer, and one of them must be ignored.
    scripted.release = true;
    ASSERT_TRUE(runUntil(h, [&] { return h.logged("Net config: 500%10%3"); }));
    EXPECT_EQ(engine::Log::count("Net config: "), 1u);  // the replaced request's answer is ignored
}

// The real game server, in this process, on a free loopback port.
class RealServerTest : public testing::Test {
protected:
    void SetUp() override {
        // Process ID and test name make the path unique, so tests running in parallel do not share
        // a database.
        db = std::filesystem::temp_directory_path() /
             ("online_test_" + std::to_string(::getpid()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        // Clears leftovers of an interrupted run that had the same process ID; an old account
        // there would break the first-log-in checks.
        removeDb();
        options.host = "127.0.0.1";
        // Port 0 lets the system pick a free one. The real number is known only after start(),
        // which is why url is built last.
        options.port = 0;
        options.gameFolder = "game";
        options.dbPath = db.string();
        // The cheapest hashing cost keeps the many log-ins quick.
        options.argon2 = server::Argon2Cost::Min;
        options.threads = 4;
        options.reportPeriodMs = 10;  // clamped by the client
        options.ticksPerReport = 40;
        options.bufferingMult = 3;
        server::Log::setStderr(false);
        game = std::make_unique<server::GameServer>(options);
        ASSERT_TRUE(game->start());
        url = "http://127.0.0.1:" + std::to_string(game->port()) + "/";
    }
    void TearDown() override {
        // The server goes first, so the database is closed before its files are deleted.
        game.reset();
        server::Log::setStderr(true);
        removeDb();
    }
    void removeDb() {
        // SQLite may leave "-wal" and "-shm" files beside the database. Removing a file that does
        // not exist is no error, so the set need not be complete.
        for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(db.string() + s);
    }

    std::filesystem::path db;
    server::Options options;
    std::unique_ptr<server::GameServer> game;
    std::string url;
};

// Three launches share one server and one database. Each harness acts as a new installation, and
// only the C_UID secret is carried from the first block to the second, so it alone decides which
// player logs in.
TEST_F(RealServerTest, FirstLoginRegistersAndConfigIsClamped) {
    std::string identifier;
    int firstId = 0;
    // The connected handler keeps a reference to this list, so it has to outlive the harness in
    // the block below.
    std::vector<int> pings;
    {
        testing_support::Harness h;
        ServerManager::PingUpdated.connect([&](int ms) { pings.push_back(ms); });
        Online o(h.world(), url, "game");
        // Log-in and configuration are separate requests whose answers may come in either order,
        // so the wait covers both.
        ASSERT_TRUE(runUntil(h, [&] { return ServerManager::LoggedIn && h.logged("Net config: "); }));
        firstId = o.server->UserID;
        EXPECT_GT(firstId, 0);
        EXPECT_EQ(Prefs::getInt("UserID"), firstId);
        EXPECT_EQ(o.session->connected, std::vector<int32_t>{firstId});
        EXPECT_FLOAT_EQ(NetConfig::ReportingDelay, 0.05f);
        EXPECT_EQ(NetConfig::TransformTicks, 30);
        EXPECT_EQ(NetConfig::BufferingMult, 3);
        EXPECT_TRUE(h.logged("Clamp ReportingDelay to:0.05"));
        EXPECT_TRUE(h.logged("Clamp TransformTicks to:30"));
        // One ping for the log-in answer and one for the configuration answer.
        EXPECT_EQ(pings.size(), 2u);

        identifier = engine::Secrets::get("C_UID");
        // Both credentials are cut from the stored identifier: characters 0 to 7 form the password
        // and 6 to 21 the login. The same C_UID therefore leads to the same account.
        EXPECT_EQ(o.server->UserLogin, identifier.substr(6, 16));
        EXPECT_EQ(o.server->UserPass, identifier.substr(0, 8));
        // Neither the password nor its hash nor the identifier reaches the log.
        for (const auto& line : engine::Log::captured()) {
            EXPECT_EQ(line.text.find(o.server->UserPass), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find(engine::hash128Hex(o.server->UserPass)), std::string::npos) << line.text;
        }
    }
    // The same installation logs in again as the same player; another one is a new player.
    {
        testing_support::Harness h;
        // Must be stored before the request layer is built, or it would log in with an identifier
        // of its own.
        engine::Secrets::set("C_UID", identifier);
        Online o(h.world(), url, "game");
        ASSERT_TRUE(runUntil(h, [&] { return bool(ServerManager::LoggedIn); }));
        EXPECT_EQ(o.server->UserID, firstId);
    }
    {
        testing_support::Harness h;
        Online o(h.world(), url, "game");
        ASSERT_TRUE(runUntil(h, [&] { return bool(ServerManager::LoggedIn); }));
        EXPECT_NE(o.server->UserID, firstId);
    }
}

TEST_F(RealServerTest, JoinReportDeduplicationAndRoomData) {
    testing_support::Harness h;
    Online o(h.world(), url, "game");
    ServerManager& sm = *o.server;
    ASSERT_TRUE(runUntil(h, [&] { return bool(ServerManager::LoggedIn); }));
    // A full report has three parts split by '%': the profile, the ticks joined by '/', and the
    // room changes, which are empty here.
    const std::string data = UserProfile().GetProfile('|') + "%1|100|0|200|9000_&/2|110|0|210|9000_&%";

    // Outside a room the server refuses reports: no room data comes back, so reports are held back.
    int sent = 0;
    for (int report = 1; report <= 10; ++report) {
        // pendingSyncs grows only when a report really goes out, so comparing it before and after
        // tells sent reports from held-back ones.
        const int before = sm.pendingSyncs;
        sm.SetUserData(data);
        sent += sm.pendingSyncs > before;
        // Waits for the refusal to arrive. Otherwise the next equal report could be dropped as a
        // duplicate instead of being held back, and the count would prove nothing.
        ASSERT_TRUE(runUntil(h, [&] { return sm.PostsSent.empty(); }));
    }
    EXPECT_EQ(sent, 3);  // reports 1, 2 and 10
    EXPECT_EQ(sm.badRequestsPrevented, 8);
    EXPECT_TRUE(o.label->activeSelf());
    EXPECT_TRUE(h.loggedError("Error: "));

    sm.JoinRoom("ignored", "FreeMap");
    ASSERT_TRUE(runUntil(h, [&] { return o.session->joinResults == 1; }));
    EXPECT_EQ(sm.CurrentRoom(), "FreeMap");
    sm.SetUserData(data);  // still held back: the eleventh report is not sent
    EXPECT_TRUE(sm.PostsSent.empty());
    // Report 18 is eight after the last one that went out, so a probe is due by then. The loop
    // stops as soon as one is in flight.
    for (int report = 12; report <= 18 && sm.PostsSent.empty(); ++report) sm.SetUserData(data);
    ASSERT_TRUE(runUntil(h, [&] { return !o.session->roomData.empty(); }));
    EXPECT_EQ(sm.pendingSyncs, 0);
    EXPECT_EQ(sm.badRequestsPrevented, 0);
    EXPECT_FALSE(o.label->activeSelf());
    // Cleared so that the wait further down is ended by the next answer and not by this one.
    o.session->roomData.clear();

    sm.SetUserData(data);
    sm.SetUserData(data);  // the first is still in flight
    EXPECT_TRUE(h.logged("Duplicate request prevented: UpdateUserONLINE"));
    EXPECT_EQ(sm.pendingSyncs, 2);  // counted all the same
    ASSERT_TRUE(runUntil(h, [&] { return !o.session->roomData.empty(); }));
    // Two reports were counted but one was sent; its single answer clears the whole count.
    EXPECT_EQ(sm.pendingSyncs, 0);
    EXPECT_NE(o.session->roomData[0].find(std::to_string(sm.UserID) + "%" + UserProfile().NickName),
              std::string::npos)
        << o.session->roomData[0];
}

TEST_F(RealServerTest, UnreachableServerIsRetriedQuietlyUntilItAnswers) {
    testing_support::Harness h;
    // Nothing listens on port 9 of loopback: connections are refused at once.
    Online o(h.world(), "http://127.0.0.1:9/", "game");
    ServerManager& sm = *o.server;
    // Just the log-in is queued for another try. The Config request fails as well, yet the queue
    // stays at one entry.
    ASSERT_TRUE(runUntil(h, [&] { return sm.BadPostsQue.size() == 1; }));
    EXPECT_EQ(sm.BadPostsQue[0]->Name, "Auth");
    // Half a minute of resends every ReportingDelay * 2 seconds: one failure line per kind.
    ASSERT_TRUE(runUntil(
        h, [&] { return h->clock().unscaledTime > 30; }, 0.05f));
    EXPECT_GE(engine::Log::count("Auth result:ConnectionError"), 1u);
    EXPECT_EQ(engine::Log::count("Auth result:ConnectionError"), 1u);
    EXPECT_EQ(engine::Log::count("Config result:ConnectionError"), 1u);
    EXPECT_EQ(engine::Log::count("lastRequestSuccessfull:False resending: Auth"), 1u);
    EXPECT_EQ(sm.BadPostsQue.size(), 1u);
    EXPECT_FALSE(ServerManager::LoggedIn);
    // Offline reports are held back too.
    for (int i = 0; i < 5; ++i) {
        // Frames run between the reports, so an earlier one may finish or fail; the limit of two
        // must hold regardless.
        sm.SetUserData("x");
        h.frames(1);
    }
    EXPECT_EQ(sm.pendingSyncs, 2);

    // The server comes back (here: at another address); the queued log-in gets through and leaves the
    // queue, and the resend routine ends.
    sm.ServerURL = url;
    // The queued log-in was first sent to the dead address, so this passes only if a resend uses
    // the current ServerURL.
    ASSERT_TRUE(runUntil(h, [&] { return bool(ServerManager::LoggedIn); }));
    EXPECT_TRUE(sm.BadPostsQue.empty());
    ASSERT_TRUE(runUntil(
        h, [&] { return !sm.BadPostsProcessing.running(); }, 0.05f));
}

}  // namespace

namespace {

TEST_F(RealServerTest, RemoteConfigLoadsTwoFramesAfterTheStart) {
    // The running server goes first, because the new one opens the same database path. Its port is
    // chosen anew, so url has to be rebuilt.
    game.reset();
    options.remoteConfig = {"config_version=4", "motd=Drive safe"};
    game = std::make_unique<server::GameServer>(options);
    ASSERT_TRUE(game->start());
    url = "http://127.0.0.1:" + std::to_string(game->port()) + "/";
    testing_support::Harness h;
    Online o(h.world(), url, "game");
    o.server->gameObject().addComponent<RemoteConfigManager>();
    EXPECT_FALSE(RemoteConfig::Loaded());
    ASSERT_TRUE(runUntil(h, [] { return RemoteConfig::Loaded(); }));
    EXPECT_EQ(RemoteConfig::GetInt("config_version", 0), 4);
    EXPECT_EQ(RemoteConfig::GetString("motd", ""), "Drive safe");
    EXPECT_TRUE(h.logged("Remote config: 2 values"));
}

TEST_F(AnswerTest, AMalformedRemoteConfigIsLoggedAndKeepsTheLoadedValues) {
    sm.HandleAnswer(request({"Request"}, {"RemoteConfig"}), "RemoteConfig?config_version=1&motd=hi");
    ASSERT_TRUE(RemoteConfig::Loaded());
    // The first entry is well formed and would raise config_version to 2. The second lacks '=', so
    // the whole answer is refused and version 1 stays: values are taken over all together or not
    // at all.
    sm.HandleAnswer(request({"Request"}, {"RemoteConfig"}), "RemoteConfig?config_version=2&broken");
    EXPECT_TRUE(h.loggedError("Remote config: malformed answer ignored (entry without '=': broken)"));
    EXPECT_EQ(RemoteConfig::GetInt("config_version", 0), 1);
    EXPECT_EQ(RemoteConfig::GetString("motd", ""), "hi");
}

TEST(RemoteConfigManagerTest, WithoutAGameServerNothingIsRequested) {
    testing_support::Harness h;
    Online o(h.world(), "http://127.0.0.1:9/", "NONE");
    o.server->gameObject().addComponent<RemoteConfigManager>();
    // One frame is too early for the manager to act and three more are enough, which brackets the
    // two-frame wait from both sides.
    h.frames(1);
    EXPECT_FALSE(h.logged("Remote config: no game server")) << "it waits two frames";
    h.frames(3);
    EXPECT_TRUE(h.logged("Remote config: no game server, nothing loaded"));
    EXPECT_FALSE(RemoteConfig::Loaded());
}

}  // namespace
