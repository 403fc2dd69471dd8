// The server attacked as a hostile client would: each case is one way a single client used to
// take the server down or starve other players.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "server/core/AccountStore.h"
#include "server/core/GameServer.h"
#include "server/core/Log.h"
#include "server/tests/support/ServerTestKit.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string& kPass = test::kPassA;
const std::string kForm = "Content-Type: application/x-www-form-urlencoded\r\n";

// A raw TCP connection to the server, from a chosen loopback source address.
class Raw {
public:
    explicit Raw(int port, const char* from = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~Raw() { close(fd_); }
    // The destructor closes the descriptor, so a copy would close it twice. Tests that keep
    // several connections hold them through unique_ptr.
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool connected() const { return connected_; }
    bool send(std::string_view data) {
        while (!data.empty()) {
            // One call may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write
            // to a closed connection into an error; without it SIGPIPE would end the whole test
            // process.
            ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    // True once the server has closed the connection (end of stream or reset) within `wait`.
    bool closedWithin(std::chrono::milliseconds wait) {
        auto until = Clock::now() + wait;
        char buf[4096];
        while (Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            // The deadline may pass between the loop check and this call, and a negative timeout
            // would make poll wait forever, so at least 1 ms is passed.
            if (poll(&p, 1, std::max(left, 1)) <= 0) continue;
            ssize_t n = recv(fd_, buf, sizeof(buf), 0);
            // Data that arrives is dropped and the wait goes on: an answer sent before the hang-up
            // does not count as closing.
            if (n <= 0) return true;
        }
        return false;
    }

    struct Answer {
        int status = 0;  // 0: no answer (closed or timed out)
        std::string head;
        std::string body;
    };
    // The next answer on this connection.
    Answer read(std::chrono::milliseconds wait = 5s) {
        auto until = Clock::now() + wait;
        char buf[65536];
        while (true) {
            // The buffer is searched before the socket is polled, because an earlier recv may
            // already have brought this answer along with the previous one.
            auto end = in_.find("\r\n\r\n");
            if (end != std::string::npos) {
                Answer a;
                a.head = in_.substr(0, end);
                // The status follows the nine characters of "HTTP/1.1 ", so "HTTP/1.1 413 ..."
                // gives 413.
                a.status = std::atoi(a.head.c_str() + 9);
                size_t length = 0;
                auto at = a.head.find("Content-Length: ");
                // 16 is the length of "Content-Length: ". Without that header the length stays 0
                // and the answer ends at its blank line, as a 100 does.
                if (at != std::string::npos) length = std::stoul(a.head.substr(at + 16));
                // With only part of the body here, control falls through to the poll and the head
                // is parsed again once more bytes have come.
                if (in_.size() >= end + 4 + length) {
                    a.body = in_.substr(end + 4, length);
                    // Only this answer is removed; bytes of the next one stay in in_ for the next
                    // call, which is what makes pipelined answers readable one by one.
                    in_.erase(0, end + 4 + length);
                    return a;
                }
            }
            pollfd p{fd_, POLLIN, 0};
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (left <= 0 || poll(&p, 1, left) <= 0) return {};
            ssize_t n = recv(fd_, buf, sizeof(buf), 0);
            if (n <= 0) return {};
            in_.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string in_;
};

// `extra` goes between other header lines, so it must be empty or whole lines that each end in
// "\r\n". The length is taken from `body`, which is sent as given, so callers do their own
// percent-encoding.
std::string post(const std::string& endpoint, const std::string& body, const std::string& extra = "") {
    return "POST /game/" + endpoint + " HTTP/1.1\r\nHost: x\r\n" + kForm + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The second number in statm is the resident size in pages. The server runs inside the test
// process, so its buffers are part of this figure.
size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Each test adjusts `options` first and then calls startServer, which builds the server from them;
// changes made after that call are not passed on by the fixture.
class Hostile : public testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs off each other's database. It is also
        // removed before the test, in case an earlier process with the same id left one behind.
        dbPath = std::filesystem::temp_directory_path() /
                 ("hostile_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        removeDb();
        options = test::loopbackOptions(dbPath.string(), 2);
        // One-second deadlines keep the tests short; a test that needs longer ones sets them
        // before starting the server.
        options.headerTimeoutS = 1;
        options.bodyTimeoutS = 1;
    }
    void TearDown() override {
        // The server goes first, so that the database is not deleted under a running one.
        server.reset();
        removeDb();
    }
    void removeDb() { test::removeDatabase(dbPath.string()); }
    void startServer() {
        server = std::make_unique<GameServer>(options);
        ASSERT_TRUE(server->start()) << server->error();
    }
    // One request on a connection of its own.
    Raw::Answer ask(const std::string& request, const char* from = "127.0.0.1") {
        Raw raw(server->port(), from);
        if (!raw.send(request)) return {};
        return raw.read();
    }
    std::string logIn(const std::string& login) {
        auto a = ask(post("usercontroller.php", "Request=Auth&Login=" + login + "&Password=" + kPass));
        EXPECT_EQ(a.body.rfind("Auth?", 0), 0u) << a.body;
        // The id lies between "Auth?" (5 characters) and the first "|". For "Auth?12|0||0|-1" the
        // bar is at 7, so 7 - 5 = 2 characters are taken: "12".
        return a.body.substr(5, a.body.find('|') - 5);
    }
    // `more` is appended to the form as it is, so it has to start with "&" and be percent-encoded
    // already.
    std::string roomRequest(const std::string& request, const std::string& login, const std::string& id,
                            const std::string& room, const std::string& more = "") {
        return ask(post("roomcontroller.php", "Request=" + request + "&Login=" + login + "&UserID=" + id +
                                                  "&Password=" + kPass + "&RoomID=" + room + more))
            .body;
    }
    std::string metric(const std::string& name, const char* from = "127.0.0.1") {
        auto a = ask("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", from);
        // The leading newline and trailing space match the whole name at the start of a line, so
        // neither a comment line nor a longer name that begins the same way is taken. Those two
        // characters are the 2 skipped below.
        auto at = a.body.find("\n" + name + " ");
        if (at == std::string::npos) return "<missing>";
        at += name.size() + 2;
        return a.body.substr(at, a.body.find('\n', at) - at);
    }

    test::CapturedLog log;
    Options options;
    std::filesystem::path dbPath;
    std::unique_ptr<GameServer> server;
};

TEST_F(Hostile, ARangeHeaderGetsTheRoomDataOnce) {
    startServer();
    std::string id = logIn("PLAYERAAAAAAAAAA");
    ASSERT_EQ(roomRequest("JoinRoom", "PLAYERAAAAAAAAAA", id, "1"), "JoinRoom?1");
    // "%26" is an encoded "&" and the "%25" below an encoded "%". Sent bare, the first would end
    // the form field and the second would start an escape, while the report itself uses "%"
    // between profile, ticks and changes.
    std::string ticks = "1|100|0|200|9000_%26";
    ASSERT_EQ(roomRequest("UpdateUserONLINE", "PLAYERAAAAAAAAAA", id, "1",
                          "&ONLINEDATA=amy|3|-1|1%25" + ticks + "%25door|open")
                  .rfind("GetRoomDataONLINE?", 0),
              0u);
    const std::string plain = ask(post("roomcontroller.php", "Request=GetRoomDataONLINE&RoomID=1")).body;
    ASSERT_EQ(plain.rfind("GetRoomDataONLINE?", 0), 0u) << plain;
    // Together with the loop this asks for the whole body 2701 times in a header of about 8 KB.
    // Honoured, it would give a multipart answer with that many copies; the checks expect a plain
    // 200 with the same body as without the header.
    std::string ranges = "Range: bytes=0-";
    for (int i = 0; i < 2700; ++i) ranges += ",0-";
    auto a = ask(post("roomcontroller.php", "Request=GetRoomDataONLINE&RoomID=1", ranges + "\r\n"));
    EXPECT_EQ(a.status, 200) << a.head;
    EXPECT_EQ(a.body, plain);
    EXPECT_EQ(a.head.find("multipart"), std::string::npos) << a.head;
}

TEST_F(Hostile, SlowSendersAreCutAndOthersAnsweredMeanwhile) {
    options.maxConnectionsPerAddress = 1000;
    // A starved request would wait for the slow ones' deadline; well under it means it did not.
    options.headerTimeoutS = 3;
    options.bodyTimeoutS = 3;
    startServer();
    constexpr int kSlow = 200;
    std::vector<std::unique_ptr<Raw>> slow;
    // Half trickle their headers, half stop within the body.
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<Raw>(server->port()));
        ASSERT_TRUE(slow.back()->connected());
        // Odd ones leave a header line open for good. Even ones promise 100 body bytes and send 8;
        // at one byte per 100 ms the other 92 need over 9 s, well past the three-second deadline.
        std::string start = i % 2 ? "POST /game/setuper.php HTTP/1.1\r\nHost: x\r\nX-Slow: "
                                  : "POST /game/setuper.php HTTP/1.1\r\nHost: x\r\n" + kForm +
                                        "Content-Length: 100\r\n\r\nRequest=";
        ASSERT_TRUE(slow.back()->send(start));
    }
    std::atomic<bool> trickling{true};
    // Sends go on after the server has hung up, and their failures are ignored. The thread walks
    // `slow`, so the vector must stay unchanged until the join.
    std::thread trickle([&] {
        while (trickling) {
            for (auto& s : slow) s->send("a");
            std::this_thread::sleep_for(100ms);
        }
    });
    Clock::duration slowest{};
    for (int i = 0; i < 20; ++i) {
        auto t = Clock::now();
        EXPECT_EQ(ask(post("setuper.php", "Request=Config")).body, "Config?2000%12%2");
        slowest = std::max(slowest, Clock::now() - t);
        std::this_thread::sleep_for(20ms);
    }
    // Half the slow senders' deadline: a request that had to wait for a thread held by one of them
    // would take longer.
    EXPECT_LT(slowest, 1500ms);
    // Every slow sender is cut at its deadline (three seconds here), trickling or not.
    int cut = 0;
    // Runs while the other thread still sends, so a connection that closes does so despite fresh
    // bytes. The two threads use opposite directions of the socket and share no buffer.
    for (auto& s : slow) cut += s->closedWithin(5s);
    trickling = false;
    trickle.join();
    EXPECT_EQ(cut, kSlow);
    EXPECT_EQ(metric("opencity_slow_connections_cut_total"), std::to_string(kSlow));
}

// Streams `filler` after `head` until the server stops taking it (or `cap` bytes went), while
// another thread reads the answers; the last one counts.
struct Flood {
    size_t sent = 0;
    Raw::Answer answer;
};
// `head` opens the request and is not counted in `sent`; `filler` is repeated whole, so the total
// can pass `cap` by less than one filler.
Flood flood(int port, const std::string& head, const std::string& filler, size_t cap) {
    Raw raw(port);
    Flood out;
    // Answers are read during the sending, since an early refusal could be lost if it were read
    // only after the connection broke. The reader writes only `answer` and this thread only
    // `sent`, so the join is all the synchronisation needed.
    std::thread reader([&] {
        for (Raw::Answer a = raw.read(20s); a.status != 0; a = raw.read(20s)) out.answer = a;
    });
    bool ok = raw.send(head);
    while (ok && out.sent < cap) {
        ok = raw.send(filler);
        if (ok) out.sent += filler.size();
    }
    reader.join();
    return out;
}

TEST_F(Hostile, HugeBodiesAndHeadersAreCutAtTheirLimitWithoutBuffering) {
    startServer();
    std::string chunk(65536, 'x');
    // A chunk starts with its size in hexadecimal: 65536 becomes "10000". Each filler is one
    // complete chunk, and the closing zero chunk is never sent, so the body has no end.
    char sizeLine[16];
    std::snprintf(sizeLine, sizeof(sizeLine), "%zx\r\n", chunk.size());
    const std::string chunked = sizeLine + chunk + "\r\n";
    // 10 + 90 + 2 = 102 bytes, so the loop below stops at 643 lines (65586 bytes). Whole lines
    // keep the headers well formed however often the filler is repeated.
    const std::string line = "X-Header: " + std::string(90, 'h') + "\r\n";
    std::string lines;
    while (lines.size() < 65536) lines += line;
    struct Case {
        const char* what;
        std::string head, filler;
        size_t cap;
        int status;
    };
    // 413 is expected where the body is too large, 431 where the header part does not end. In the
    // second case the empty POST may be answered first, which is why flood keeps the last answer.
    const std::vector<Case> cases = {
        {"1 GB chunked body",
         "POST /game/setuper.php HTTP/1.1\r\nHost: x\r\n" + kForm + "Transfer-Encoding: chunked\r\n\r\n",
         chunked, size_t{1} << 30, 413},
        {"200 MB body without a length", "POST /game/setuper.php HTTP/1.1\r\nHost: x\r\n" + kForm + "\r\n",
         std::string(65536, 'x'), size_t{200} << 20,
         431},  // no length: no body; the bytes read as an endless next request line
        {"100 MB of one header", "POST /game/setuper.php HTTP/1.1\r\nHost: x\r\nX-Big: ",
         std::string(65536, 'h'), size_t{100} << 20, 431},
        {"endless header lines", "POST /game/setuper.php HTTP/1.1\r\nHost: x\r\n", lines, size_t{100} << 20,
         431},
        {"a body over the limit by its length",
         "POST /game/setuper.php HTTP/1.1\r\nHost: x\r\n" + kForm + "Content-Length: 1073741824\r\n\r\n",
         std::string(65536, 'x'), size_t{1} << 30, 413},
    };
    // Taken once before all cases, so memory kept by several of them adds up. The 32 MiB allowed
    // below is less than the smallest cap of 100 MiB, so holding even one such request in full
    // would show.
    const size_t before = residentBytes();
    for (const Case& c : cases) {
        Flood f = flood(server->port(), c.head, c.filler, c.cap);
        // Socket buffers on both sides take a few megabytes before the server hangs up.
        EXPECT_LT(f.sent, size_t{64} << 20) << c.what;
        EXPECT_EQ(f.answer.status, c.status) << c.what << ": " << f.answer.head;
        EXPECT_EQ(f.answer.body, "!Request too large") << c.what;
    }
    EXPECT_LT(residentBytes(), before + (size_t{32} << 20));
    // The server still serves.
    EXPECT_EQ(ask(post("setuper.php", "Request=Config")).body, "Config?2000%12%2");
    EXPECT_TRUE(Log::contains("oversized request from 127.0.0.1"));
}

TEST_F(Hostile, LimitsOfTheRequestLineHeadersAndBody) {
    startServer();
    std::string manyFields;
    // 65 fields besides Host, which the request adds itself.
    for (int i = 0; i < 65; ++i) manyFields += "X-" + std::to_string(i) + ": 1\r\n";
    const std::string big(20000, 'a');
    struct Case {
        const char* what;
        std::string request;
        int status;
        std::string body;
    };
    // "Request=Config&pad=" is 19 characters, so 65536 - 18 more make 65537, one above a limit of
    // 65536. The chunked form splits the same text into 8 and 6 bytes. The last case sees just the
    // interim 100, because ask returns the first answer.
    const std::vector<Case> cases = {
        {"a form far over 8 KiB, under the body limit", post("setuper.php", "Request=Config&pad=" + big), 200,
         "Config?2000%12%2"},
        {"a body one byte over the limit",
         post("setuper.php", "Request=Config&pad=" + std::string(65536 - 18, 'a')), 413,
         "!Request too large"},
        {"65 header fields", "GET /healthz HTTP/1.1\r\nHost: x\r\n" + manyFields + "\r\n", 431,
         "!Request too large"},
        {"a 3000-byte target", "GET /healthz?" + std::string(3000, 'q') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414,
         "!Request too large"},
        {"no HTTP at all", "hello\r\n\r\n", 400, "!Bad request"},
        {"a chunked form",
         "POST /game/setuper.php HTTP/1.1\r\nHost: x\r\n" + kForm +
             "Transfer-Encoding: chunked\r\n\r\n8\r\nRequest=\r\n6\r\nConfig\r\n0\r\n\r\n",
         200, "Config?2000%12%2"},
        {"a form that waits for 100-continue",
         post("setuper.php", "Request=Config", "Expect: 100-continue\r\n"), 100, ""},
    };
    for (const Case& c : cases) {
        // A fresh connection per case, so a refusal that closes one does not affect the next.
        auto a = ask(c.request);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.head;
        EXPECT_EQ(a.body, c.body) << c.what;
    }
}

TEST_F(Hostile, RequestsASecondApartAndPipelinedOnOneConnectionAreAllAnswered) {
    startServer();
    Raw raw(server->port());
    for (int i = 0; i < 3; ++i) {
        // As long as the header deadline from SetUp: a quiet second between requests on an open
        // connection must not be taken for a slow sender.
        if (i > 0) std::this_thread::sleep_for(1s);
        ASSERT_TRUE(raw.send(post("setuper.php", "Request=Config"))) << i;
        EXPECT_EQ(raw.read().body, "Config?2000%12%2") << i;
    }
    // Ten requests in one write, answered in the order sent.
    std::string pipelined;
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        // The three kinds alternate because their answers differ; ten equal requests would not
        // show two answers swapped.
        if (i % 3 == 0) {
            pipelined += "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
            expected.push_back("ok");
        } else if (i % 3 == 1) {
            pipelined += post("setuper.php", "Request=Config");
            expected.push_back("Config?2000%12%2");
        } else {
            pipelined += post("roomcontroller.php", "Request=GetRooms");
            expected.push_back("GetRooms?");
        }
    }
    ASSERT_TRUE(raw.send(pipelined));
    // Several answers can arrive in one recv; read hands them out singly from its buffer.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(raw.read().body, expected[i]) << i;
}

TEST_F(Hostile, ConnectionsAreCappedPerAddressAndInTotal) {
    options.maxConnectionsPerAddress = 4;
    options.maxConnections = 6;
    startServer();
    std::vector<std::unique_ptr<Raw>> held;
    // Reading the answer makes sure the server has taken the connection in before the next one
    // opens, so the counts below do not depend on timing.
    auto hold = [&](const char* from) {
        held.push_back(std::make_unique<Raw>(server->port(), from));
        if (!held.back()->send(post("setuper.php", "Request=Config"))) return std::string("<not sent>");
        return held.back()->read().body;
    };
    for (int i = 0; i < 4; ++i) ASSERT_EQ(hold("127.0.0.1"), "Config?2000%12%2") << i;
    // The system can complete the connect before the server sees it, so a refusal shows as a close
    // and not as a failed connect.
    Raw fifth(server->port());
    EXPECT_TRUE(fifth.closedWithin(2s));
    // Another address is not held up by the first one's connections, up to the total.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(hold("127.0.0.2"), "Config?2000%12%2") << i;
    // 4 + 2 connections fill the total of 6, so this one is refused although its own address holds
    // none.
    Raw seventh(server->port(), "127.0.0.3");
    EXPECT_TRUE(seventh.closedWithin(2s));
    held.erase(held.begin());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(metric("opencity_connections_refused_total"), "2");
}

// A non-loopback address of this machine, or "" when it has none.
std::string outsideAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
        // An interface may have no address, so the pointer is checked before its family is read.
        // Only IPv4 counts, as Raw opens IPv4 sockets.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof(text));
        if (std::string(text).rfind("127.", 0) != 0) found = text;
    }
    freeifaddrs(list);
    return found;
}

TEST_F(Hostile, MetricsAnswerOnlyLoopbackPeersWithoutAnAddressOfTheirOwn) {
    const std::string outside = outsideAddress();
    if (outside.empty()) GTEST_SKIP() << "no address besides loopback";
    startServer();
    // From this machine's outside address the peer is not a loopback one, as another machine's.
    Raw raw(server->port(), outside.c_str());
    ASSERT_TRUE(raw.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"));
    auto a = raw.read();
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.body, "!Not found");
    // Sent on the same connection, so this also checks that the 404 did not close it.
    ASSERT_TRUE(raw.send(post("setuper.php", "Request=Config")));
    EXPECT_EQ(raw.read().body, "Config?2000%12%2");  // the game answers it all the same
    EXPECT_EQ(ask("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n").status, 200);
}

TEST_F(Hostile, ARoomFloodFromOneAccountIsRefusedAfterItsLimit) {
    options.roomCreatesPerMinute = 5;
    startServer();
    std::string a = logIn("PLAYERAAAAAAAAAA"), b = logIn("PLAYERBBBBBBBBBB");
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(roomRequest("JoinRoom", "PLAYERAAAAAAAAAA", a, std::to_string(i)),
                  "JoinRoom?" + std::to_string(i));
    // The first five rooms used up the minute's allowance, so the 45 requests for rooms that do
    // not exist yet must all be refused.
    for (int i = 6; i <= 50; ++i)
        EXPECT_EQ(roomRequest("JoinRoom", "PLAYERAAAAAAAAAA", a, std::to_string(i)),
                  "JoinRoom?!Too many new rooms, try again later")
            << i;
    // Rooms that exist still take the flooder; other players still open rooms.
    EXPECT_EQ(roomRequest("JoinRoom", "PLAYERBBBBBBBBBB", b, "60"), "JoinRoom?60");
    // The other player opened room 60 just before, so this is a join and not a creation, and the
    // spent allowance does not matter.
    EXPECT_EQ(roomRequest("JoinRoom", "PLAYERAAAAAAAAAA", a, "60"), "JoinRoom?60");
    EXPECT_TRUE(Log::contains("player " + a + " opens rooms too fast"));
}

TEST_F(Hostile, NewAccountsAndAnonymousReadsAreLimitedPerAddress) {
    options.accountsPerAddressHour = 3;
    options.readsPerSecond = 5;  // a burst of 15
    // With this set, a request can name its client address in the header, which lets one loopback
    // client stand for several addresses.
    options.realIpHeader = "X-Real-IP";
    startServer();
    for (const char* login : {"PLAYERAAAAAAAAAA", "PLAYERBBBBBBBBBB", "PLAYERCCCCCCCCCC"}) logIn(login);
    auto auth = [&](const std::string& login, const std::string& extra = "") {
        return ask(post("usercontroller.php", "Request=Auth&Login=" + login + "&Password=" + kPass, extra))
            .body;
    };
    EXPECT_EQ(auth("PLAYERDDDDDDDDDD"), "!Too many new accounts from this address, try again later");
    EXPECT_EQ(auth("PLAYERAAAAAAAAAA"), "Auth?1|0||0|-1");  // known accounts still log in
    // Id 4 directly follows the three accounts above: the refused attempt under the same login
    // used none up.
    EXPECT_EQ(auth("PLAYERDDDDDDDDDD", "X-Real-IP: 203.0.113.7\r\n"), "Auth?4|0||0|-1");

    Raw raw(server->port());
    int answered = 0, limited = 0;
    for (int i = 0; i < 30; ++i) {
        raw.send(post("roomcontroller.php", "Request=RoomsOnline"));
        auto a = raw.read();
        answered += a.body == "RoomsOnline?";
        limited += a.status == 429 && a.body == "!Too many requests, slow down";
    }
    // The burst of 15 must pass. At 5 a second, two more tokens need 0.4 s, so the upper bound
    // also relies on the loop finishing quickly.
    EXPECT_GE(answered, 15);
    EXPECT_LE(answered, 17);
    // Each request got one of the two expected answers; a dropped connection or another error
    // would lower the sum.
    EXPECT_EQ(answered + limited, 30);
    // Another address reads on.
    EXPECT_EQ(ask(post("roomcontroller.php", "Request=GetRooms", "X-Real-IP: 203.0.113.8\r\n")).body,
              "GetRooms?");
}

TEST_F(Hostile, ANicknameStoredWithInvisibleCharactersIsSentWithoutThem) {
    startServer();
    std::string id = logIn("PLAYERAAAAAAAAAA");
    // The profile is written straight to the database while the server is stopped, and the store's
    // block ends before the restart, so the server starts with the stored name and does not share
    // the file with a second writer.
    server->stop();
    {
        auto store = AccountStore::open(options.dbPath);
        ASSERT_TRUE(store);
        // The name holds a right-to-left override (U+202E) and a zero-width space (U+200B); only
        // "abc" may remain in the answer.
        store->queueProfile(std::stoi(id), "a\u202Eb\u200Bc", 3, -1, 0);
        store->flush();
    }
    ASSERT_TRUE(server->start());
    EXPECT_EQ(ask(post("usercontroller.php", "Request=Auth&Login=PLAYERAAAAAAAAAA&Password=" + kPass)).body,
              "Auth?" + id + "|0|abc|0|-1");
}

TEST_F(Hostile, MetricsAnswerOnlyOnTheirOwnAddressWhenGivenOne) {
    options.metricsHost = "127.0.0.1";
    // Port 0 lets the system choose a free port, which is then read back through metricsPort().
    options.metricsPort = 0;
    startServer();
    ASSERT_GT(server->metricsPort(), 0);
    // Loopback peers get 200 here when no metrics address is set; with one set, the game port
    // answers 404 even to them.
    EXPECT_EQ(ask("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n").status, 404);
    Raw metrics(server->metricsPort());
    metrics.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    auto a = metrics.read();
    EXPECT_EQ(a.status, 200);
    // The trailing space keeps a longer name such as "opencity_connections_refused_total" from
    // matching.
    EXPECT_NE(a.body.find("opencity_connections "), std::string::npos);
    metrics.send(post("setuper.php", "Request=Config"));
    EXPECT_EQ(metrics.read().status, 404);  // no game on the metrics address
}

TEST_F(Hostile, ALoginThatWouldWaitPastTheClientsTimeoutIsAnsweredBusy) {
    options.argon2 = Argon2Cost::Interactive;  // about 0.1 s a hash
    // With a single hashing thread the logins queue: 16 at about 0.1 s need some 1.6 s, while each
    // may wait 250 ms, so only the first few can get through.
    options.hashThreads = 1;
    options.loginWait = 250ms;
    // All 16 accounts are new and come from one address; a lower limit would refuse some for that
    // reason instead of "!busy".
    options.accountsPerAddressHour = 100;
    startServer();
    constexpr int kPlayers = 16;
    std::vector<Raw::Answer> answers(kPlayers);
    std::vector<Clock::duration> took(kPlayers);
    std::vector<std::thread> players;
    for (int i = 0; i < kPlayers; ++i)
        players.emplace_back([&, i] {
            // Each thread writes only its own element, and the vectors already have their full
            // size, so no lock is needed before the joins.
            auto t = Clock::now();
            answers[i] = ask(post("usercontroller.php", "Request=Auth&Login=BUSYPLAYER" +
                                                            std::to_string(1000 + i) + "&Password=" + kPass));
            took[i] = Clock::now() - t;
        });
    for (std::thread& t : players) t.join();
    int busy = 0;
    for (int i = 0; i < kPlayers; ++i) {
        const Raw::Answer& a = answers[i];
        if (a.body == "!busy") {
            ++busy;
            EXPECT_EQ(a.status, 503) << i;  // an HTTP error: the client sends its "Auth" again
        } else {
            EXPECT_EQ(a.body.rfind("Auth?", 0), 0u) << i << ": " << a.body;
        }
        EXPECT_LT(took[i], 1500ms) << i;
    }
    // Without a single refusal the wait limit was not reached, and the checks above would have
    // shown nothing about it.
    EXPECT_GT(busy, 0);
    // Sent again one at a time, they all get in.
    for (int i = 0; i < kPlayers; ++i)
        if (answers[i].body == "!busy") logIn("BUSYPLAYER" + std::to_string(1000 + i));
}

}  // namespace
}  // namespace server
