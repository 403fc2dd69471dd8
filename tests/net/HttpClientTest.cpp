#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "engine/core/Component.h"
#include "engine/net/HttpClient.h"
#include "tests/support/Harness.h"

namespace {

using namespace std::chrono_literals;
using engine::HttpCall;
using engine::HttpClient;
using engine::HttpOutcome;
using engine::HttpResponse;

// A cpp-httplib server on a free loopback port, serving from its own threads.
class LoopbackServer {
public:
    LoopbackServer() {
        http.set_tcp_nodelay(true);
        http.set_keep_alive_max_count(1000);
        http.set_keep_alive_timeout(5);
        http.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("text"), "text/plain");
        });
        http.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(portsMutex);
                ports.insert(req.remote_port);
            }
            std::string out;
            for (const auto& [k, v] : req.params) out += k + "=" + v + ";";
            res.set_content(out, "text/plain");
        });
        http.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(60ms);
            res.set_content("late", "text/plain");
        });
        // GET and POST alike: a POST to a GET-only route would be answered 404 at once.
        const auto hang = [this](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < 500 && !releaseHang; ++i) std::this_thread::sleep_for(10ms);
            res.set_content("too late", "text/plain");
        };
        http.Get("/hang", hang);
        http.Post("/hang", hang);
        http.Get("/status", [](const httplib::Request&, httplib::Response& res) {
            res.status = 503;
            res.set_content("busy", "text/plain");
        });
        // Promises 1000 bytes, sends 10 and closes the connection.
        http.Get("/hangup", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0) return false;
                sink.write("0123456789", 10);
                return true;
            });
        });
        // 100 MB, with a length up front or chunked without one.
        auto big = [](bool chunked) {
            return [chunked](const httplib::Request&, httplib::Response& res) {
                static const std::string block(1 << 16, 'x');
                static constexpr size_t total = 100u << 20;
                if (chunked) {
                    auto sent = std::make_shared<size_t>(0);
                    res.set_chunked_content_provider("text/plain", [sent](size_t, httplib::DataSink& sink) {
                        if (*sent >= total) {
                            sink.done();
                            return true;
                        }
                        *sent += block.size();
                        return sink.write(block.data(), block.size());
                    });
                } else {
                    res.set_content_provider(
                        total, "text/plain", [](size_t offset, size_t length, httplib::DataSink& sink) {
                            (void)offset;
                            return sink.write(block.data(), std::min(length, block.size()));
                        });
                }
            };
        };
        http.Get("/big", big(false));
        http.Get("/bigchunked", big(true));
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~LoopbackServer() {
        releaseHang = true;
        http.stop();
        thread.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    httplib::Server http;
    std::thread thread;
    int port = 0;
    std::atomic<bool> releaseHang{false};
    std::mutex portsMutex;
    std::set<int> ports;  // client ports seen by /form, under portsMutex
};

// Runs frames on the manual clock, with a little real sleep between them, until `done` or 10 s.
template <class F>
bool runUntil(testing_support::Harness& h, F done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        h.frames(1);
        std::this_thread::sleep_for(200us);
    }
    return true;
}

int closedLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A component whose routine posts one form and keeps the answer.
class Asker : public engine::Component {
public:
    HttpClient* client = nullptr;
    std::string url;
    std::optional<HttpResponse> answer;
    static inline int resumedAfterAnswer = 0;

    void start() override { startRoutine(ask()); }
    engine::Routine ask() {
        engine::FormFields form{{"Request", "Auth"}, {"Login", "a b&c=d/é"}};
        HttpResponse r = co_await client->post(url, std::move(form));
        ++resumedAfterAnswer;
        answer = std::move(r);
    }
};

class HttpClientTest : public testing::Test {
protected:
    testing_support::Harness h;
    LoopbackServer server;
    HttpClient client;

    HttpResponse wait(HttpCall call) {
        EXPECT_TRUE(runUntil(h, [&] { return call.done(); }));
        return call.response();
    }
};

TEST_F(HttpClientTest, RoutineAwaitsPostAnswerOnManualClock) {
    auto* asker = h->createObject("asker")->addComponent<Asker>();
    asker->client = &client;
    asker->url = server.url("/form");
    ASSERT_TRUE(runUntil(h, [&] { return asker->answer.has_value(); }));
    EXPECT_EQ(asker->answer->outcome, HttpOutcome::Success);
    // Fields arrive decoded and in order: the encoding survives spaces, '&', '=', '/' and UTF-8.
    EXPECT_EQ(asker->answer->body, "Login=a b&c=d/é;Request=Auth;");
    EXPECT_EQ(asker->answer->status, 200);
}

TEST_F(HttpClientTest, GetCarriesQueryAndReportsRoundTrip) {
    HttpResponse r = wait(client.send(
        {.method = engine::HttpMethod::Get, .url = server.url("/echo"), .form = {{"text", "hi there?"}}}));
    EXPECT_EQ(r.outcome, HttpOutcome::Success);
    EXPECT_EQ(r.body, "hi there?");
    HttpResponse slow = wait(client.get(server.url("/slow")));
    EXPECT_EQ(slow.body, "late");
    EXPECT_GE(slow.roundTripMs, 55);
    EXPECT_LT(slow.roundTripMs, 5000);
}

TEST_F(HttpClientTest, FailuresAreReportedByKind) {
    struct Case {
        std::string url;
        double timeout;
        HttpOutcome outcome;
        size_t maxBodyAtMost;
    };
    const Case cases[] = {
        {server.url("/hang"), 0.3, HttpOutcome::Timeout, 0},
        {server.url("/hangup"), 5, HttpOutcome::ProtocolError, 10},
        {server.url("/status"), 5, HttpOutcome::ProtocolError, 4},
        {server.url("/big"), 20, HttpOutcome::TooLarge, 4u << 20},
        {server.url("/bigchunked"), 20, HttpOutcome::TooLarge, 4u << 20},
        {"http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/", 5, HttpOutcome::ConnectionError,
         0},
        // TLS against a plain server: HTTPS really is spoken.
        {"https://127.0.0.1:" + std::to_string(server.port) + "/echo", 5, HttpOutcome::ConnectionError, 0},
        {"ftp://127.0.0.1/x", 5, HttpOutcome::Refused, 0},
        {"not a url", 5, HttpOutcome::Refused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto t0 = std::chrono::steady_clock::now();
        HttpResponse r = wait(client.get(c.url, c.timeout));
        EXPECT_EQ(engine::httpOutcomeName(r.outcome), std::string(engine::httpOutcomeName(c.outcome)));
        EXPECT_LE(r.body.size(), c.maxBodyAtMost);
        EXPECT_FALSE(r.error.empty());
        if (c.outcome == HttpOutcome::Timeout) {
            EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
        }
    }
    EXPECT_EQ(client.inFlight(), 0u);
}

TEST_F(HttpClientTest, PlainHttpOnlyToLoopbackUnlessAllowed) {
    for (const char* url : {"http://example.com/x", "http://10.0.0.1/", "http://127.0.0.1.example.com/",
                            "http://[2001:db8::1]/"}) {
        SCOPED_TRACE(url);
        HttpCall call = client.get(url);
        EXPECT_TRUE(call.done());  // refused before anything leaves
        EXPECT_EQ(call.response().outcome, HttpOutcome::Refused);
    }
    for (const char* url : {"http://127.0.0.1/", "http://127.8.9.1/", "http://localhost/", "http://[::1]/",
                            "https://example.com/"})
        EXPECT_EQ(client.refusalReason(url), "") << url;

    HttpClient permissive({.allowInsecureHttp = true});
    EXPECT_EQ(permissive.refusalReason("http://example.com/x"), "");
    HttpClient::AllowInsecureHttp = true;  // the app option, for clients without their own setting
    EXPECT_EQ(client.refusalReason("http://example.com/x"), "");
    HttpClient strict({.allowInsecureHttp = false});
    EXPECT_NE(strict.refusalReason("http://example.com/x"), "");
}

TEST_F(HttpClientTest, ManyConcurrentRequestsOverReusedConnections) {
    std::vector<HttpCall> calls;
    for (int i = 0; i < 200; ++i)
        calls.push_back(client.post(server.url("/form"), {{"i", std::to_string(i)}}));
    ASSERT_TRUE(runUntil(h, [&] {
        return std::all_of(calls.begin(), calls.end(), [](const HttpCall& c) { return c.done(); });
    }));
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(calls[i].response().outcome, HttpOutcome::Success);
        EXPECT_EQ(calls[i].response().body, "i=" + std::to_string(i) + ";");
    }
    // Back-to-back requests ride one kept-alive connection.
    {
        std::lock_guard lock(server.portsMutex);
        server.ports.clear();
    }
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(wait(client.post(server.url("/form"), {{"n", "1"}})).ok());
    std::lock_guard lock(server.portsMutex);
    EXPECT_EQ(server.ports.size(), 1u);
}

TEST_F(HttpClientTest, DestroyedAwaiterIsNeverResumed) {
    Asker::resumedAfterAnswer = 0;
    auto* go = h->createObject("asker");
    auto* asker = go->addComponent<Asker>();
    asker->client = &client;
    asker->url = server.url("/hang");
    h.frames(2);
    ASSERT_EQ(client.inFlight(), 1u);
    h->destroy(go);
    h.frames(2);
    EXPECT_EQ(client.inFlight(), 0u);  // nobody awaits it, so the transfer is dropped
    server.releaseHang = true;
    std::this_thread::sleep_for(30ms);
    h.frames(5);
    EXPECT_EQ(Asker::resumedAfterAnswer, 0);
}

TEST_F(HttpClientTest, CancelAndDestroyCompleteTheCall) {
    HttpCall call = client.get(server.url("/hang"));
    h.frames(1);
    call.cancel();
    EXPECT_TRUE(call.done());
    EXPECT_EQ(call.response().outcome, HttpOutcome::Cancelled);
    h.frames(1);
    EXPECT_EQ(client.inFlight(), 0u);

    HttpCall orphan;
    {
        HttpClient shortLived;
        orphan = shortLived.get(server.url("/hang"));
        h.frames(1);
    }
    EXPECT_TRUE(orphan.done());
    EXPECT_EQ(orphan.response().outcome, HttpOutcome::Cancelled);
    h.frames(1);  // the destroyed client's frame hook is gone
}

TEST(HttpFormTest, EncodesReservedAndUtf8Bytes) {
    EXPECT_EQ(HttpClient::encodeForm({{"a b", "x&y=z"}, {"n", "é~-._"}, {"", ""}}),
              "a%20b=x%26y%3Dz&n=%C3%A9~-._&=");
}

}  // namespace

namespace {

// HTTPS against a loopback server with a certificate made for the test: refused while only the system
// store is trusted, answered once the test's own CA file is given.
TEST(HttpsTest, CertificatesAreVerified) {
    const auto dir = std::filesystem::temp_directory_path() / ("https_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
    const std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext "
        "subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + cert + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a test certificate";

    httplib::SSLServer tls(cert.c_str(), key.c_str());
    ASSERT_TRUE(tls.is_valid());
    tls.set_keep_alive_timeout(1);
    tls.Get("/hello",
            [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { tls.listen_after_bind(); });
    while (!tls.is_running()) std::this_thread::sleep_for(1ms);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/hello";

    {
        testing_support::Harness h;
        HttpClient systemStore;
        HttpClient ownCa({.caFile = cert});
        HttpCall untrusted = systemStore.get(url, 5);
        HttpCall trusted = ownCa.get(url, 5);
        EXPECT_TRUE(runUntil(h, [&] { return untrusted.done() && trusted.done(); }));
        EXPECT_EQ(untrusted.response().outcome, HttpOutcome::ConnectionError);
        EXPECT_NE(untrusted.response().error.find("certificate"), std::string::npos)
            << untrusted.response().error;
        EXPECT_EQ(trusted.response().outcome, HttpOutcome::Success) << trusted.response().error;
        EXPECT_EQ(trusted.response().body, "secure");
    }  // the clients close their connections before the server stops

    tls.stop();
    thread.join();
    std::filesystem::remove_all(dir);
}

}  // namespace
