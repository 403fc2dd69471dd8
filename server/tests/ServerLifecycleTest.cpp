/*
 * Starts real GameServer objects inside the test process and talks to them over loopback sockets,
 * to check starting, stopping, restarting and refused starts. The fixture builds options with a
 * temporary database path, owns the servers it adds and keeps the paths for clean-up. A test
 * usually starts a server, reads the port it really got, sends form requests with post() and
 * compares whole answer bodies. Failed starts are also judged by their side effects: the error
 * text, the captured log and whether a database file is left on disk.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "server/core/GameServer.h"
#include "server/core/Log.h"
#include "server/core/Options.h"
#include "server/tests/support/ServerTestKit.h"

namespace server {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Servers of one test, each with a database file of its own that is removed afterwards.
class Lifecycle : public testing::Test {
protected:
    // Servers go first, so that none is still using its database when the file is removed.
    void TearDown() override {
        servers.clear();
        for (const std::string& path : dbPaths) test::removeDatabase(path);
    }
    // The process id keeps test processes running at the same time off each other's files. The
    // same name gives the same path again within one process, and the path is noted on every call,
    // before any file exists.
    std::string dbPath(const std::string& name) {
        std::string path =
            (fs::temp_directory_path() / ("lifecycle_" + std::to_string(::getpid()) + "_" + name + ".db"))
                .string();
        dbPaths.push_back(path);
        return path;
    }
    // Port 0 lets the system pick a free port, so tests must ask the started server for port()
    // instead of reading it from the options.
    Options optionsFor(const std::string& name, int port = 0) {
        Options o = test::loopbackOptions(dbPath(name), 2);
        o.port = port;
        return o;
    }
    // The vector holds pointers, so a returned reference stays valid when later calls make the
    // vector grow.
    GameServer& add(const Options& o) {
        servers.push_back(std::make_unique<GameServer>(o));
        return *servers.back();
    }

    test::CapturedLog log;
    std::vector<std::string> dbPaths;
    std::vector<std::unique_ptr<GameServer>> servers;
};

// Gives the body whatever the HTTP status is; "<no answer>" means that no response came at all,
// for instance after a failed connection or a 5 s timeout.
std::string post(const std::string& host, int port, const std::string& endpoint,
                 const httplib::Params& params) {
    httplib::Client client(host, port);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    auto res = client.Post(("/game/" + endpoint).c_str(), params);
    return res ? res->body : "<no answer>";
}

TEST_F(Lifecycle, TwoServersRunSideBySideInOneProcess) {
    GameServer& a = add(optionsFor("a"));
    GameServer& b = add(optionsFor("b"));
    ASSERT_TRUE(a.start()) << a.error();
    ASSERT_TRUE(b.start()) << b.error();
    EXPECT_TRUE(a.running());
    EXPECT_NE(a.port(), b.port());
    const httplib::Params auth = {
        {"Request", "Auth"}, {"Login", "PLAYERAAAAAAAAAA"}, {"Password", "0123456789abcdef0123456789abcdef"}};
    // Accounts are each server's own.
    EXPECT_EQ(post("127.0.0.1", a.port(), "usercontroller.php", auth), "Auth?1|0||0|-1");
    EXPECT_EQ(post("127.0.0.1", b.port(), "usercontroller.php", auth), "Auth?1|0||0|-1");
    a.stop();
    EXPECT_FALSE(a.running());
    EXPECT_EQ(post("127.0.0.1", b.port(), "setuper.php", {{"Request", "Config"}}), "Config?2000%12%2");
    // A stopped server starts again on the same object.
    ASSERT_TRUE(a.start()) << a.error();
    // The port is read afresh, because a start with port 0 may bind a different one than before.
    EXPECT_EQ(post("127.0.0.1", a.port(), "usercontroller.php", auth), "Auth?1|0||0|-1");
}

TEST_F(Lifecycle, ABusyPortIsRefusedWithItsReasonAndLeavesNoDatabase) {
    GameServer& first = add(optionsFor("first"));
    ASSERT_TRUE(first.start());
    Options second = optionsFor("second", first.port());
    GameServer& refused = add(second);
    EXPECT_FALSE(refused.start());
    EXPECT_NE(refused.error().find("address in use"), std::string::npos) << refused.error();
    EXPECT_TRUE(Log::contains("cannot bind 127.0.0.1:" + std::to_string(first.port()) + ": address in use"));
    EXPECT_FALSE(fs::exists(second.dbPath));
    // The first server keeps its port to itself.
    EXPECT_EQ(post("127.0.0.1", first.port(), "setuper.php", {{"Request", "Config"}}), "Config?2000%12%2");
}

TEST_F(Lifecycle, AFailedStartKeepsADatabaseThatWasThereBefore) {
    GameServer& keeper = add(optionsFor("keeper"));
    ASSERT_TRUE(keeper.start());
    Options o = optionsFor("existing", keeper.port());
    {
        // Same name, hence the same path as in o, but with port 0, so this start does not collide
        // with keeper. The inner scope destroys the server and leaves its file behind for the next
        // start to find.
        GameServer once(optionsFor("existing"));
        ASSERT_TRUE(once.start());
    }
    ASSERT_TRUE(fs::exists(o.dbPath));
    GameServer& again = add(o);
    EXPECT_FALSE(again.start());
    EXPECT_TRUE(fs::exists(o.dbPath));

    Options tls = optionsFor("tls");
    // The port is 0 here, so the missing certificate files are what makes this start fail, and the
    // database it would have created must not remain.
    tls.tlsCert = "/nonexistent/cert.pem";
    tls.tlsKey = "/nonexistent/key.pem";
    GameServer& badTls = add(tls);
    EXPECT_FALSE(badTls.start());
    EXPECT_FALSE(fs::exists(tls.dbPath));
}

TEST_F(Lifecycle, ServesOnIpv6Loopback) {
    // The brackets part the address's own colons from the port: "[::1]:0" becomes host "::1" and
    // port 0.
    auto parsed = parseOptions({"--listen", "[::1]:0", "--db", dbPath("v6"), "--argon2", "min"}, {});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->host, "::1");
    // Must match the "/game/" prefix that post() puts before each endpoint.
    parsed.options->gameFolder = "game";
    GameServer& v6 = add(*parsed.options);
    ASSERT_TRUE(v6.start()) << v6.error();
    EXPECT_EQ(post("::1", v6.port(), "setuper.php", {{"Request", "Config"}}), "Config?2000%12%2");
    EXPECT_TRUE(Log::contains("listening on [::1]:" + std::to_string(v6.port())));
}

TEST_F(Lifecycle, ServesHttpsWithItsCertificate) {
    const fs::path dir = fs::temp_directory_path() / ("lifecycle_tls_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout " +
                            key + " -out " + cert + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a test certificate";
    Options o = optionsFor("https");
    o.tlsCert = cert;
    o.tlsKey = key;
    GameServer& s = add(o);
    ASSERT_TRUE(s.start()) << s.error();
    httplib::SSLClient client("127.0.0.1", s.port());
    client.enable_server_certificate_verification(false);
    client.set_keep_alive(true);
    for (int i = 0; i < 3; ++i) {  // one connection, kept open between requests
        auto res = client.Post("/game/setuper.php", "Request=Config", "application/x-www-form-urlencoded");
        ASSERT_TRUE(res) << i;
        EXPECT_EQ(res->body, "Config?2000%12%2");
    }
    // Plain HTTP on the TLS port gets no answer, and the server goes on.
    EXPECT_EQ(post("127.0.0.1", s.port(), "setuper.php", {{"Request", "Config"}}), "<no answer>");
    // Sent after the failed plain request, to show that TLS clients are still served.
    EXPECT_TRUE(client.Get("/healthz"));
    fs::remove_all(dir);
}

TEST_F(Lifecycle, StopDoesNotWaitOutKeptAliveConnections) {
    Options o = optionsFor("idle");
    o.keepAliveS = 30;
    GameServer& s = add(o);
    ASSERT_TRUE(s.start());
    httplib::Client client("127.0.0.1", s.port());
    client.set_keep_alive(true);
    auto res = client.Post("/game/setuper.php", "Request=Config", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    // The connection now idles on the server for up to 30 s; a stop must not wait for it.
    auto started = std::chrono::steady_clock::now();
    s.stop();
    // The client is still in scope, so its connection stays open during the stop. Waiting it out
    // would take about 30 s, far over the limit, while 10 s leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_FALSE(s.running());
}

}  // namespace
}  // namespace server
