#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "server/core/AccountStore.h"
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
const std::string kTicks = "1|100|0|200|9000_&/2|110|0|210|9000_&2|3";

// Where the server keeps accounts and rooms: its own SQLite file and memory, or PostgreSQL and
// Redis shared with other processes. Every case runs against both, with the same answers.
enum class Backend { Embedded, Shared };

// A server on an ephemeral loopback port with its own database.
class ServerTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Shared) {
            std::string why;
            if (!backends.openPostgres(why) || !backends.openRedis(why)) GTEST_SKIP() << why;
        }
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dbPath = std::filesystem::temp_directory_path() /
                 ("server_test_" + std::to_string(::getpid()) + "_" + name + ".db");
        removeDb();
        options = test::loopbackOptions(dbPath.string(), 4);
        options.roomCapacity = 2;
        options.maxBody = 4096;
        options.flushPeriod = 50ms;
        if (GetParam() == Backend::Shared) {
            options.dbPath = backends.postgresUri();
            options.roomsUri = backends.redisUri();
        }
    }
    void TearDown() override {
        server.reset();
        removeDb();
    }
    void removeDb() { test::removeDatabase(dbPath.string()); }
    void startServer() {
        server = std::make_unique<GameServer>(options);
        ASSERT_TRUE(server->start()) << server->error();
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }
    std::string post(const std::string& endpoint, const Fields& fields) {
        httplib::Params params(fields.begin(), fields.end());
        auto res = client->Post(("/game/" + endpoint).c_str(), params);
        return res ? res->body : "<no answer>";
    }
    std::string room(const Fields& fields) { return post("roomcontroller.php", fields); }
    std::string auth(const std::string& login, const std::string& pass) {
        return post("usercontroller.php", {{"Request", "Auth"}, {"Login", login}, {"Password", pass}});
    }
    // The user id of a fresh or known login.
    std::string logIn(const std::string& login, const std::string& pass) {
        std::string a = auth(login, pass);
        EXPECT_EQ(a.rfind("Auth?", 0), 0u) << a;
        return a.substr(5, a.find('|') - 5);
    }
    std::string join(const std::string& login, const std::string& id, const std::string& pass,
                     const std::string& roomId) {
        return room({{"Request", "JoinRoom"},
                     {"Login", login},
                     {"UserID", id},
                     {"Password", pass},
                     {"RoomID", roomId}});
    }
    std::string report(const std::string& login, const std::string& id, const std::string& pass,
                       const std::string& roomId, const std::string& data) {
        return room({{"Request", "UpdateUserONLINE"},
                     {"Login", login},
                     {"UserID", id},
                     {"Password", pass},
                     {"RoomID", roomId},
                     {"ONLINEDATA", data}});
    }
    std::string roomData(const std::string& roomId) {
        return room({{"Request", "GetRoomDataONLINE"}, {"RoomID", roomId}});
    }
    // The answer of `reportsThenAsk` (reports, then a question) from a run of it that took less than
    // `within`, so that a player it must still list was reported within that time as the server saw
    // it; runs again when a loaded machine was slower. "<too slow>" when it never was.
    std::string answeredWithin(std::chrono::milliseconds within,
                               const std::function<std::string()>& reportsThenAsk) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const auto start = std::chrono::steady_clock::now();
            std::string answer = reportsThenAsk();
            if (std::chrono::steady_clock::now() - start < within) return answer;
        }
        return "<too slow>";
    }

    test::CapturedLog log;
    test::TestBackends backends;
    Options options;
    std::filesystem::path dbPath;
    std::unique_ptr<GameServer> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_P(ServerTest, ConfigHealthAndMetrics) {
    options.reportPeriodMs = 500;
    options.ticksPerReport = 10;
    options.bufferingMult = 3;
    startServer();
    EXPECT_EQ(post("setuper.php", {{"Request", "Config"}}), "Config?500%10%3");
    auto health = client->Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->body, "ok");
    auto metrics = client->Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("opencity_requests_total{request=\"Config\",result=\"ok\"} 1"),
              std::string::npos);
    EXPECT_NE(metrics->body.find("opencity_rooms 0"), std::string::npos);
}

TEST_P(ServerTest, RemoteConfigAnswersItsEntriesInOrder) {
    options.remoteConfig = {"config_version=3", "motd=Drive safe", "empty="};
    startServer();
    EXPECT_EQ(post("setuper.php", {{"Request", "RemoteConfig"}}),
              "RemoteConfig?config_version=3&motd=Drive safe&empty=");
    options.remoteConfig.clear();
    client.reset();
    server.reset();
    startServer();
    EXPECT_EQ(post("setuper.php", {{"Request", "RemoteConfig"}}), "RemoteConfig?")
        << "no entries: an empty answer";
}

TEST_P(ServerTest, AuthMakesNewPlayersAndRefusesAWrongPassword) {
    startServer();
    std::string first = auth("PLAYERAAAAAAAAAA", kPassA);
    EXPECT_EQ(first, "Auth?1|0||0|-1");
    EXPECT_EQ(auth("PLAYERAAAAAAAAAA", kPassA), first);
    EXPECT_EQ(auth("PLAYERBBBBBBBBBB", kPassB), "Auth?2|0||0|-1");
    std::string wrong = auth("PLAYERAAAAAAAAAA", kPassB);
    EXPECT_EQ(wrong.rfind("!", 0), 0u) << wrong;
    EXPECT_FALSE(Log::contains("PLAYERAAAAAAAAAA"));
    EXPECT_FALSE(Log::contains(kPassA));
    EXPECT_FALSE(Log::contains(kPassB));
}

TEST_P(ServerTest, PlayersJoinReportAndSeeEachOther) {
    startServer();
    std::string a = logIn("PLAYERAAAAAAAAAA", kPassA), b = logIn("PLAYERBBBBBBBBBB", kPassB);
    EXPECT_EQ(join("PLAYERAAAAAAAAAA", a, kPassA, "1"), "JoinRoom?1");
    EXPECT_EQ(join("PLAYERBBBBBBBBBB", b, kPassB, "1"), "JoinRoom?1");
    EXPECT_EQ(report("PLAYERAAAAAAAAAA", a, kPassA, "1", "amy|3|-1|1%" + kTicks + "%door|open&lamp|on"),
              "GetRoomDataONLINE?door|open&lamp|on^1%amy|3|-1|1%" + kTicks + "#2%%");
    EXPECT_EQ(report("PLAYERBBBBBBBBBB", b, kPassB, "1", "bob|2|4|1%" + kTicks + "%door|shut"),
              "GetRoomDataONLINE?door|shut&lamp|on^1%amy|3|-1|1%" + kTicks + "#2%bob|2|4|1%" + kTicks);
    EXPECT_EQ(roomData("1"),
              "GetRoomDataONLINE?door|shut&lamp|on^1%amy|3|-1|1%" + kTicks + "#2%bob|2|4|1%" + kTicks);
    EXPECT_EQ(room({{"Request", "RoomsOnline"}}), "RoomsOnline?1/amy|bob");
    EXPECT_EQ(room({{"Request", "GetRooms"}}), "GetRooms?1/2");
    EXPECT_EQ(
        room({{"Request", "LeaveRoom"}, {"Login", "PLAYERAAAAAAAAAA"}, {"UserID", a}, {"Password", kPassA}}),
        "UpdateUser?left");
    EXPECT_EQ(room({{"Request", "RoomsOnline"}}), "RoomsOnline?1/bob");
    EXPECT_EQ(roomData("9").rfind("!", 0), 0u);
    // The learnt nickname comes back at the next log-in once the batch of learnt profiles is written
    // (every 50 ms, later on a loaded machine).
    std::string again;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    do {
        again = auth("PLAYERAAAAAAAAAA", kPassA);
        if (again != "Auth?1|0||0|-1") break;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(again, "Auth?1|0|amy|0|-1");
}

TEST_P(ServerTest, NicknamesWithQuotesAndBracesAreStoredAsSent) {
    options.roomCapacity = 8;
    startServer();
    // Characters that mean something to SQL or to an array literal are only data.
    const std::vector<std::string> nicks = {"a\"b\\c,{d}", "x');DROP-TABLE-accounts;--", "NULL", "{}"};
    std::vector<std::string> ids;
    for (size_t i = 0; i < nicks.size(); ++i) {
        std::string login = "PLAYERNICK000000" + std::to_string(i);
        ids.push_back(logIn(login, kPassA));
        ASSERT_EQ(join(login, ids[i], kPassA, "1"), "JoinRoom?1");
        std::string answer = report(login, ids[i], kPassA, "1", nicks[i] + "|3|-1|1%%");
        ASSERT_EQ(answer.rfind("GetRoomDataONLINE?", 0), 0u) << answer;
    }
    server->stop();
    startServer();
    for (size_t i = 0; i < nicks.size(); ++i)
        EXPECT_EQ(auth("PLAYERNICK000000" + std::to_string(i), kPassA),
                  "Auth?" + ids[i] + "|0|" + nicks[i] + "|0|-1");
}

// A stored nickname the game would refuse in its log-in answer (an older rule, an edited database)
// is not answered: the log-in still works and the game keeps the nickname it has.
TEST_P(ServerTest, AStoredNicknameTheGameCannotReadIsNotAnswered) {
    startServer();
    const std::string id = logIn("PLAYERSTORED0000", kPassA);
    server->stop();
    {
        auto store = AccountStore::open(options.dbPath);
        ASSERT_TRUE(store);
        store->queueProfile(std::stoi(id), "bad!nick", 3, -1, 0);
        ASSERT_TRUE(store->flush());
    }
    startServer();
    EXPECT_EQ(auth("PLAYERSTORED0000", kPassA), "Auth?" + id + "|0||0|-1");
}

TEST_P(ServerTest, RefusesAFullRoomBadCredentialsAndImpersonation) {
    startServer();
    std::string a = logIn("PLAYERAAAAAAAAAA", kPassA), b = logIn("PLAYERBBBBBBBBBB", kPassB),
                c = logIn("PLAYERCCCCCCCCCC", kPassA);
    EXPECT_EQ(join("PLAYERAAAAAAAAAA", a, kPassA, "1"), "JoinRoom?1");
    EXPECT_EQ(join("PLAYERBBBBBBBBBB", b, kPassB, "1"), "JoinRoom?1");
    // A refused join travels under its label, so the client's join handling sees it.
    EXPECT_EQ(join("PLAYERCCCCCCCCCC", c, kPassA, "1"), "JoinRoom?!Room is full");
    EXPECT_EQ(join("PLAYERCCCCCCCCCC", c, kPassA, "2"), "JoinRoom?2");

    const std::vector<std::tuple<const char*, std::string, std::string, std::string>> refused = {
        {"wrong password", "PLAYERAAAAAAAAAA", a, kPassB},
        {"unknown login", "PLAYERZZZZZZZZZZ", a, kPassA},
        {"another's user id", "PLAYERCCCCCCCCCC", a, kPassA},
        {"user id of a stranger", "PLAYERAAAAAAAAAA", "77", kPassA},
    };
    for (const auto& [why, login, id, pass] : refused) {
        EXPECT_EQ(join(login, id, pass, "2"), "JoinRoom?!Wrong login or password") << why;
        EXPECT_EQ(report(login, id, pass, "1", "evil|1|-1|1%%door|open").rfind("!", 0), 0u) << why;
        EXPECT_EQ(room({{"Request", "LeaveRoom"}, {"Login", login}, {"UserID", id}, {"Password", pass}})
                      .rfind("!", 0),
                  0u)
            << why;
    }
    // Members that have not reported yet are listed all the same (an empty name would read as none).
    EXPECT_EQ(room({{"Request", "RoomsOnline"}}), "RoomsOnline?1/player1|player2&2/player3");
    EXPECT_EQ(roomData("1"), "GetRoomDataONLINE?^1%%#2%%");
    EXPECT_TRUE(Log::contains("sent the user id 1"));
}

TEST_P(ServerTest, MalformedAndOversizedRequestsChangeNothing) {
    startServer();
    std::string a = logIn("PLAYERAAAAAAAAAA", kPassA);
    EXPECT_EQ(join("PLAYERAAAAAAAAAA", a, kPassA, "1"), "JoinRoom?1");
    ASSERT_EQ(
        report("PLAYERAAAAAAAAAA", a, kPassA, "1", "amy|3|-1|1%" + kTicks + "%door|open").rfind("Get", 0),
        0u);
    const std::string before = roomData("1");

    const std::vector<std::pair<const char*, std::string>> badReports = {
        {"injected record", "amy|3|-1|1%" + kTicks + "#1%evil|1|-1|1%1|0|0|0|0_&%"},
        {"injected state", "amy|3|-1|1%" + kTicks + "%door|evil^x"},
        {"injected label", "amy|3|-1|1%?%"},
        {"two pieces", "amy|3|-1|1%" + kTicks},
        {"not a tick", "amy|3|-1|1%hello%"},
    };
    for (const auto& [why, data] : badReports)
        EXPECT_EQ(report("PLAYERAAAAAAAAAA", a, kPassA, "1", data).rfind("!", 0), 0u) << why;

    // Refusals of a join carry its label; every other refusal is a bare "!".
    const std::vector<std::tuple<const char*, Fields, std::string>> badRequests = {
        {"no Request", {{"Login", "x"}}, "!"},
        {"unknown kind", {{"Request", "Explode"}}, "!"},
        {"twice Request", {{"Request", "RoomsOnline"}, {"Request", "GetRooms"}}, "!"},
        {"user id not digits",
         {{"Request", "JoinRoom"},
          {"Login", "PLAYERAAAAAAAAAA"},
          {"UserID", "1x"},
          {"Password", kPassA},
          {"RoomID", "5"}},
         "JoinRoom?!"},
        {"password not hex",
         {{"Request", "JoinRoom"},
          {"Login", "PLAYERAAAAAAAAAA"},
          {"UserID", a},
          {"Password", std::string(32, 'z')},
          {"RoomID", "5"}},
         "JoinRoom?!"},
        {"room id with separator",
         {{"Request", "JoinRoom"},
          {"Login", "PLAYERAAAAAAAAAA"},
          {"UserID", a},
          {"Password", kPassA},
          {"RoomID", "5&6"}},
         "JoinRoom?!"},
        {"room id missing",
         {{"Request", "JoinRoom"}, {"Login", "PLAYERAAAAAAAAAA"}, {"UserID", a}, {"Password", kPassA}},
         "JoinRoom?!"},
        {"leave without password",
         {{"Request", "LeaveRoom"}, {"Login", "PLAYERAAAAAAAAAA"}, {"UserID", a}},
         "!"},
    };
    for (const auto& [why, fields, prefix] : badRequests) EXPECT_EQ(room(fields).rfind(prefix, 0), 0u) << why;
    EXPECT_EQ(
        post("usercontroller.php", {{"Request", "Auth"}, {"Login", "PLAYER|AAAAAAAAA"}, {"Password", kPassA}})
            .rfind("!", 0),
        0u);
    EXPECT_EQ(post("setuper.php", {{"Request", "Auth"}}).rfind("!", 0), 0u);  // wrong endpoint

    auto oversized =
        client->Post("/game/roomcontroller.php", "Request=RoomsOnline&x=" + std::string(8000, 'a'),
                     "application/x-www-form-urlencoded");
    ASSERT_TRUE(oversized);
    EXPECT_EQ(oversized->body.rfind("!", 0), 0u) << oversized->body;
    auto unknownPath =
        client->Post("/other/roomcontroller.php", "Request=RoomsOnline", "application/x-www-form-urlencoded");
    ASSERT_TRUE(unknownPath);
    EXPECT_EQ(unknownPath->body.rfind("!", 0), 0u);

    EXPECT_EQ(roomData("1"), before);
    EXPECT_EQ(room({{"Request", "RoomsOnline"}}), "RoomsOnline?1/amy");
    EXPECT_TRUE(Log::contains("malformed request"));
}

TEST_P(ServerTest, RepeatedFailuresAreLimitedPerAddressAndLogin) {
    options.authFailLimit = 3;
    startServer();
    std::string a = logIn("PLAYERAAAAAAAAAA", kPassA);
    std::string b = logIn("PLAYERBBBBBBBBBB", kPassB);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(auth("PLAYERAAAAAAAAAA", kPassB).rfind("!Wrong", 0), 0u);
    EXPECT_EQ(auth("PLAYERAAAAAAAAAA", kPassA).rfind("!Too many", 0), 0u);
    EXPECT_EQ(join("PLAYERAAAAAAAAAA", a, kPassA, "1"),
              "JoinRoom?!Too many failed attempts, try again later");
    // Another player behind the same address is not locked out by those typos.
    EXPECT_EQ(auth("PLAYERBBBBBBBBBB", kPassB), "Auth?" + b + "|0||0|-1");
    EXPECT_EQ(join("PLAYERBBBBBBBBBB", b, kPassB, "1"), "JoinRoom?1");
    EXPECT_EQ(logIn("PLAYERCCCCCCCCCC", kPassA), "3");
}

TEST_P(ServerTest, AVerifiedLoginCostsNoFurtherHashing) {
    startServer();
    auto hashes = [&] {
        const std::string key = "\nopencity_password_hashes_total ";
        auto metrics = client->Get("/metrics");
        if (!metrics) return std::string("<no answer>");
        auto at = metrics->body.find(key);
        if (at == std::string::npos) return std::string("<missing>");
        at += key.size();
        return metrics->body.substr(at, metrics->body.find('\n', at) - at);
    };
    std::string a = logIn("PLAYERAAAAAAAAAA", kPassA);  // a new account: one hash
    EXPECT_EQ(hashes(), "1");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(auth("PLAYERAAAAAAAAAA", kPassA), "Auth?1|0||0|-1");
    EXPECT_EQ(join("PLAYERAAAAAAAAAA", a, kPassA, "1"), "JoinRoom?1");
    EXPECT_EQ(report("PLAYERAAAAAAAAAA", a, kPassA, "1", "amy|3|-1|1%%").rfind("GetRoomDataONLINE?", 0), 0u);
    EXPECT_EQ(auth("PLAYERAAAAAAAAAA", kPassB).rfind("!Wrong", 0), 0u);
    EXPECT_EQ(hashes(), "1");
    server->stop();
    startServer();
    // After a restart the first request of a login is checked against the stored hash, once.
    EXPECT_EQ(auth("PLAYERAAAAAAAAAA", kPassA), "Auth?1|0|amy|0|-1");
    EXPECT_EQ(join("PLAYERAAAAAAAAAA", a, kPassA, "1"), "JoinRoom?1");
    EXPECT_EQ(hashes(), "1");
}

TEST_P(ServerTest, OutOfRangeNumbersAndAMixedPoseFormatAreRefusedWhole) {
    options.roomCapacity = 4;
    startServer();
    std::string a = logIn("PLAYERAAAAAAAAAA", kPassA), b = logIn("PLAYERBBBBBBBBBB", kPassB);
    ASSERT_EQ(join("PLAYERAAAAAAAAAA", a, kPassA, "1"), "JoinRoom?1");
    ASSERT_EQ(join("PLAYERBBBBBBBBBB", b, kPassB, "1"), "JoinRoom?1");
    const std::string pose5 = "1|100|0|200|9000_&", pose7 = "1|100|0|200|0|9000|0_&";
    ASSERT_EQ(
        report("PLAYERAAAAAAAAAA", a, kPassA, "1", "amy|3|-1|1%" + pose5 + "%door|open").rfind("Get", 0), 0u);
    const std::string before = roomData("1");

    const std::vector<std::pair<const char*, std::string>> refused = {
        {"skin past 16 bits", "bob|32768|-1|1%" + pose5 + "%door|shut"},
        {"pet past 16 bits", "bob|3|70000|1%" + pose5 + "%door|shut"},
        {"emote past 16 bits", "bob|3|-1|1%" + pose5 + "2|40000%door|shut"},
        {"health past 16 bits", "bob|3|-1|1%" + pose5 + "4|80 65536%door|shut"},
        {"health without maximum", "bob|3|-1|1%" + pose5 + "4|80%door|shut"},
        {"profile change past 16 bits", "bob|3|-1|1%" + pose5 + "6|bob 99999 -1 1%door|shut"},
        {"the other pose format", "bob|3|-1|1%" + pose7 + "%door|shut"},
    };
    for (const auto& [why, data] : refused)
        EXPECT_EQ(report("PLAYERBBBBBBBBBB", b, kPassB, "1", data).rfind("!", 0), 0u) << why;
    EXPECT_EQ(roomData("1"), before);
    EXPECT_EQ(report("PLAYERBBBBBBBBBB", b, kPassB, "1", "bob|32767|-1|1%" + pose5 + "2|-3*4|-5 100%")
                  .rfind("GetRoomDataONLINE?", 0),
              0u);

    // Once the room is empty again, the next first report fixes the format anew.
    for (const auto& [login, id, pass] :
         {std::tuple{"PLAYERAAAAAAAAAA", a, kPassA}, {"PLAYERBBBBBBBBBB", b, kPassB}})
        room({{"Request", "LeaveRoom"}, {"Login", login}, {"UserID", id}, {"Password", pass}});
    ASSERT_EQ(join("PLAYERBBBBBBBBBB", b, kPassB, "1"), "JoinRoom?1");
    EXPECT_EQ(report("PLAYERBBBBBBBBBB", b, kPassB, "1", "bob|3|-1|1%" + pose7 + "%").rfind("Get", 0), 0u);
    ASSERT_EQ(join("PLAYERAAAAAAAAAA", a, kPassA, "1"), "JoinRoom?1");
    EXPECT_EQ(report("PLAYERAAAAAAAAAA", a, kPassA, "1", "amy|3|-1|1%" + pose5 + "%").rfind("!", 0), 0u);
}

TEST_P(ServerTest, AMemberIsListedByItsLoginNicknameBeforeItReports) {
    options.roomCapacity = 4;
    startServer();
    std::string a = logIn("PLAYERAAAAAAAAAA", kPassA), b = logIn("PLAYERBBBBBBBBBB", kPassB);
    join("PLAYERAAAAAAAAAA", a, kPassA, "1");
    report("PLAYERAAAAAAAAAA", a, kPassA, "1", "amy|3|-1|1%%");
    server->stop();
    startServer();
    // The nickname learnt before the restart comes with the log-in; a player never named yet
    // still counts as one.
    EXPECT_EQ(auth("PLAYERAAAAAAAAAA", kPassA), "Auth?1|0|amy|0|-1");
    EXPECT_EQ(join("PLAYERAAAAAAAAAA", a, kPassA, "2"), "JoinRoom?2");
    EXPECT_EQ(join("PLAYERBBBBBBBBBB", b, kPassB, "2"), "JoinRoom?2");
    // Shared rooms outlive a server process: the room left empty keeps its state for a while.
    EXPECT_EQ(room({{"Request", "RoomsOnline"}}),
              GetParam() == Backend::Shared ? "RoomsOnline?1/&2/amy|player2" : "RoomsOnline?2/amy|player2");
}

TEST_P(ServerTest, FormsAreReadWhateverTheCaseOfTheirType) {
    startServer();
    for (const char* type : {"application/x-www-form-urlencoded", "Application/X-WWW-Form-URLEncoded",
                             "APPLICATION/X-WWW-FORM-URLENCODED; charset=UTF-8"}) {
        auto res = client->Post("/game/setuper.php", "Request=Config", type);
        ASSERT_TRUE(res) << type;
        EXPECT_EQ(res->body, "Config?2000%12%2") << type;
    }
}

// One raw connection, so a test sees whether the server kept it open.
class RawConnection {
public:
    explicit RawConnection(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        timeval tv{3, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    }
    ~RawConnection() { close(fd_); }
    // The answer's body, or "" when the connection was closed.
    std::string post(const std::string& path, const std::string& body) {
        if (!connected_) return "";
        std::string request = "POST " + path +
                              " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded" +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return "";
        std::string in;
        char buf[4096];
        while (true) {
            auto head = in.find("\r\n\r\n");
            if (head != std::string::npos) {
                auto at = in.find("Content-Length: ");
                if (at != std::string::npos && at < head) {
                    size_t length = std::stoul(in.substr(at + 16));
                    if (in.size() >= head + 4 + length) return in.substr(head + 4, length);
                }
            }
            ssize_t n = recv(fd_, buf, sizeof(buf), 0);
            if (n <= 0) return "";
            in.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

TEST_P(ServerTest, AConnectionStaysOpenBetweenReports) {
    options.reportPeriodMs = 500;
    startServer();
    RawConnection connection(server->port());
    EXPECT_EQ(connection.post("/game/setuper.php", "Request=Config"), "Config?500%12%2");
    std::this_thread::sleep_for(600ms);  // past one report period
    EXPECT_EQ(connection.post("/game/setuper.php", "Request=Config"), "Config?500%12%2");
}

TEST_P(ServerTest, ThePlayerTimeoutIsAtLeastThreeReportPeriods) {
    options.reportPeriodMs = 100;
    options.playerTimeout = 50ms;  // raised to 300 ms
    startServer();
    std::string a = logIn("PLAYERAAAAAAAAAA", kPassA);
    join("PLAYERAAAAAAAAAA", a, kPassA, "1");
    EXPECT_EQ(answeredWithin(300ms,
                             [&] {
                                 report("PLAYERAAAAAAAAAA", a, kPassA, "1", "amy|3|-1|1%%");
                                 std::this_thread::sleep_for(150ms);  // one report late
                                 return room({{"Request", "RoomsOnline"}});
                             }),
              "RoomsOnline?1/amy");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(room({{"Request", "RoomsOnline"}}), "RoomsOnline?1/");
    EXPECT_TRUE(Log::contains("player timeout raised to 300 ms"));
}

TEST_P(ServerTest, SilentPlayersLeaveTheirRoom) {
    options.reportPeriodMs = 50;
    options.playerTimeout = 150ms;
    startServer();
    std::string a = logIn("PLAYERAAAAAAAAAA", kPassA), b = logIn("PLAYERBBBBBBBBBB", kPassB);
    join("PLAYERAAAAAAAAAA", a, kPassA, "1");
    join("PLAYERBBBBBBBBBB", b, kPassB, "1");
    EXPECT_EQ(answeredWithin(150ms,
                             [&] {
                                 report("PLAYERAAAAAAAAAA", a, kPassA, "1", "amy|3|-1|1%%");
                                 report("PLAYERBBBBBBBBBB", b, kPassB, "1", "bob|3|-1|1%%");
                                 return room({{"Request", "RoomsOnline"}});
                             }),
              "RoomsOnline?1/amy|bob");
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(room({{"Request", "RoomsOnline"}}), "RoomsOnline?1/");
    // The silent player's next report puts it back into the room it joined.
    EXPECT_EQ(report("PLAYERBBBBBBBBBB", b, kPassB, "1", "bob|3|-1|1%%"), "GetRoomDataONLINE?^2%bob|3|-1|1%");
}

TEST_P(ServerTest, StopKeepsAccountsAndARestartRecognisesThem) {
    startServer();
    std::string a = logIn("PLAYERAAAAAAAAAA", kPassA);
    join("PLAYERAAAAAAAAAA", a, kPassA, "1");
    report("PLAYERAAAAAAAAAA", a, kPassA, "1", "amy|3|-1|1%%");
    server->stop();
    EXPECT_FALSE(client->Get("/healthz"));
    startServer();
    // After a restart the first room request is verified against the stored hash.
    EXPECT_EQ(join("PLAYERAAAAAAAAAA", a, kPassA, "1"), "JoinRoom?1");
    EXPECT_EQ(join("PLAYERAAAAAAAAAA", a, kPassB, "1"), "JoinRoom?!Wrong login or password");
    EXPECT_EQ(auth("PLAYERAAAAAAAAAA", kPassA), "Auth?1|0|amy|0|-1");
    EXPECT_EQ(logIn("PLAYERBBBBBBBBBB", kPassB), "2");
}

TEST_P(ServerTest, ABadDatabaseIsRefusedWithALogLineThatKeepsItsPassword) {
    options.dbPath = GetParam() == Backend::Shared ? "postgresql://someone:s3cret@127.0.0.1:1/none"
                                                   : "/nonexistent-dir/x.db";
    GameServer bad(options);
    EXPECT_FALSE(bad.start());
    EXPECT_TRUE(Log::contains("account db"));
    EXPECT_FALSE(Log::contains("s3cret"));
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerTest, testing::Values(Backend::Embedded, Backend::Shared),
                         [](const testing::TestParamInfo<Backend>& info) {
                             return info.param == Backend::Embedded ? "SqliteMemory" : "PostgresRedis";
                         });

}  // namespace
}  // namespace server
