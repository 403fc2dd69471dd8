#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "server/core/Options.h"

namespace boost::asio {
class thread_pool;
}

namespace server {

class AccountStore;
class Accounts;
class RoomStore;
class Metrics;
class Form;
class HttpServer;
class RateLimiter;
struct HttpRequest;
struct HttpReply;

// The HTTP game server: the three game endpoints under /<game folder>/, /healthz and /metrics.
// start() opens the account store, binds and serves on threads of its own; stop() ends serving
// and writes every queued account change. No process-wide state: several servers may run in one
// process (the game embeds one when no server answers). start() and error() belong to the owner's
// thread; running() and stop() may be called from any thread, stop() more than once.
class GameServer {
public:
    explicit GameServer(Options options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Opens the account store, binds and starts serving on threads of its own. Returns once
    // connections are accepted (true) or when the start failed (false, logged, error() says why;
    // an account file the start created is removed again).
    bool start();
    void stop();
    bool running() const { return running_; }
    int port() const { return port_; }                // the bound port (the one picked when asked for 0)
    int metricsPort() const { return metricsPort_; }  // the metrics address's port; -1 without one
    const std::string& error() const { return error_; }

    struct Answer {
        int status = 200;  // 500 or 503 when the request may succeed if sent again
        std::string body;
    };
    // The answer to one game request; `endpoint` is "setuper.php", "usercontroller.php" or
    // "roomcontroller.php". Public so the dispatch is usable without a socket. May wait for the
    // password hashing pool.
    Answer answer(const std::string& endpoint, const Form& form, const std::string& address);

private:
    using Clock = std::chrono::steady_clock;
    std::string answerBody(const std::string& endpoint, const Form& form, const std::string& address,
                           int& status, Clock::time_point hashDeadline);
    void serve(HttpRequest& req, std::function<void(HttpReply)> reply);
    bool mayWaitForHashing(const std::string& endpoint, const Form& form) const;
    std::string clientAddress(const HttpRequest& req) const;
    void maintenanceLoop();
    std::string endpointText() const;  // "host:port", IPv6 in brackets

    Options options_;
    std::unique_ptr<AccountStore> store_;
    std::unique_ptr<Accounts> accounts_;
    std::unique_ptr<RoomStore> rooms_;
    std::unique_ptr<Metrics> metrics_;
    std::unique_ptr<RateLimiter> reads_;  // requests without an account, per address
    std::unique_ptr<HttpServer> http_;
    // Requests that may wait for password hashing wait here, never on an I/O thread.
    std::unique_ptr<boost::asio::thread_pool> waiters_;
    bool enterWaiting(const std::string& address);
    void leaveWaiting(const std::string& address);
    std::mutex waitingMutex_;
    int waiting_ = 0;
    std::unordered_map<std::string, int> waitingPerAddress_;
    std::unique_ptr<RateLimiter> floodLogs_;  // a room flood logs once a minute per player
    std::atomic<bool> stopRequested_{false};
    static constexpr int kMaxWaiting = 512;  // beyond, "!busy" at once
    std::chrono::milliseconds loginWait_{0};
    std::thread maintenance_;
    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stopping_ = false;
    std::atomic<bool> running_{false};
    int port_ = 0;
    int metricsPort_ = -1;
    std::string error_;
};

}  // namespace server
