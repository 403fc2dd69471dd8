#include "tools/loadtest/src/Worker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

namespace loadtest {
namespace {

// A loopback stand-in for the game server that closes every connection after its third answer,
// so the worker must reconnect, and hands out user ids by login.
class FakeServer {
public:
    FakeServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 64);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~FakeServer() {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        acceptor_.join();
        for (auto& t : clients_) t.join();
    }
    int port = 0;

private:
    void acceptLoop() {
        while (true) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            clients_.emplace_back([this, fd] { serve(fd); });
        }
    }
    static std::string field(const std::string& body, const std::string& name) {
        const size_t at = body.find(name + "=");
        if (at == std::string::npos) return {};
        const size_t start = at + name.size() + 1;
        return body.substr(start, body.find('&', start) - start);
    }
    std::string answer(const std::string& body) {
        const std::string request = field(body, "Request");
        if (request == "Config") return "Config?200%4%2";
        if (request == "Auth") {
            std::lock_guard lock(mutex_);
            auto [it, fresh] = ids_.emplace(field(body, "Login"), static_cast<long long>(ids_.size() + 1));
            return "Auth?" + std::to_string(it->second) + "|x||0|-1";
        }
        if (request == "JoinRoom") return "JoinRoom?" + field(body, "RoomID");
        return "GetRoomDataONLINE?lights|1^7%bob|0|-1|1%1|0|0|0|0_&";
    }
    void serve(int fd) {
        std::string in;
        char buf[8192];
        for (int answered = 0; answered < 3;) {
            const size_t head = in.find("\r\n\r\n");
            if (head != std::string::npos) {
                const size_t lenAt = in.find("Content-Length: ");
                const size_t length = std::stoul(in.substr(lenAt + 16));
                if (in.size() >= head + 4 + length) {
                    const std::string body = answer(in.substr(head + 4, length));
                    in.erase(0, head + 4 + length);
                    ++answered;
                    const std::string out =
                        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                        (answered == 3 ? "\r\nConnection: close" : "") + "\r\n\r\n" + body;
                    if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
                    continue;
                }
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
    }

    int listen_ = -1;
    std::thread acceptor_;
    std::vector<std::thread> clients_;
    std::mutex mutex_;
    std::map<std::string, long long> ids_;
};

std::vector<Player> makePlayers(int n, bool loginOnly, long long wrongIdFor = -1) {
    std::vector<Player> players;
    for (int i = 0; i < n; ++i) {
        PlayerPlan plan;
        std::mt19937_64 rng(100 + i);
        plan.identifier = randomIdentifier(rng);
        plan.room = 1 + i % 2;
        plan.loginOnly = loginOnly;
        if (loginOnly) plan.expectedUserId = i == wrongIdFor ? 999 : i + 1;
        players.emplace_back(plan);
    }
    return players;
}

TEST(Worker, PacedPlayersReportOverReconnectingKeepAlive) {
    FakeServer server;
    Options options;
    options.port = server.port;
    options.durationS = 0.7;
    Worker worker(options, makePlayers(4, false), 2, Clock::now(), nullptr, nullptr);
    worker.run();
    const WorkerResult& r = worker.result();
    EXPECT_EQ(r.errors.total(), 0u);
    EXPECT_EQ(r.latency[static_cast<size_t>(RequestKind::Auth)].count(), 4u);
    // Each player joins within a few ms and then reports every 200 ms for the rest of the run.
    EXPECT_GE(r.latency[static_cast<size_t>(RequestKind::Report)].count(), 8u);
    EXPECT_LE(r.latency[static_cast<size_t>(RequestKind::Report)].count(), 16u);
    EXPECT_GT(r.answers, 0u);
    EXPECT_EQ(r.sampleAnswer.rfind("GetRoomDataONLINE?", 0), 0u);
}

TEST(Worker, LoginModeFlagsAnAccountWithAnotherId) {
    FakeServer server;
    Options options;
    options.mode = Mode::Login;
    options.port = server.port;
    options.durationS = 5;
    // Logins get ids in the order they reach the server; one connection keeps that order.
    Worker worker(options, makePlayers(5, true, 3), 1, Clock::now(), nullptr, nullptr);
    const auto started = Clock::now();
    worker.run();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2)) << "stops when every login is done";
    EXPECT_EQ(worker.result().playersDone, 5u);
    EXPECT_EQ(worker.result().errors.mismatch, 1u);
    EXPECT_EQ(worker.result().errors.total(), 1u);
}

TEST(Worker, NoServerCountsConnectErrorsAndStillStops) {
    int port = 0;
    {
        FakeServer gone;
        port = gone.port;
    }
    Options options;
    options.port = port;
    options.durationS = 0.3;
    Worker worker(options, makePlayers(2, false), 2, Clock::now(), nullptr, nullptr);
    worker.run();
    EXPECT_GT(worker.result().errors.connect, 0u);
    EXPECT_EQ(worker.result().latency[static_cast<size_t>(RequestKind::Config)].count(), 0u);
}

}  // namespace
}  // namespace loadtest
