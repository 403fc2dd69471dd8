#pragma once
#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "tools/loadtest/src/HttpResponse.h"
#include "tools/loadtest/src/Options.h"
#include "tools/loadtest/src/Player.h"
#include "tools/loadtest/src/Stats.h"

namespace loadtest {

// Confirmed log-ins, one line each, flushed at once so a killed server's accounts are known.
class AccountSink {
public:
    bool open(const std::string& path);
    void write(const std::string& identifier, long long userId);
    ~AccountSink();

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

struct WorkerResult {
    std::array<LatencyStats, static_cast<size_t>(RequestKind::Count)> latency;
    LatencyStats steady;  // reports due after --steady-after-s
    ErrorCounts errors;
    uint64_t sent = 0;
    uint64_t reconnects = 0;
    uint64_t heldBack = 0;
    uint64_t playersDone = 0;
    uint64_t answerBytes = 0;
    uint64_t answers = 0;
    uint64_t framingLogged = 0;  // the first few malformed answers are printed
    std::string sampleAnswer;
};

// One thread's share: its players and connections, driven by one epoll loop.
class Worker {
public:
    Worker(const Options& options, std::vector<Player> players, int connections, Clock::time_point start,
           std::atomic<int64_t>* budget, AccountSink* accounts);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void run();
    WorkerResult& result() { return result_; }

private:
    struct Connection {
        int fd = -1;
        bool connecting = false;
        bool busy = false;
        bool reused = false;
        bool wantWrite = false;
        bool resent = false;
        int player = -1;
        RequestKind kind = RequestKind::Config;
        std::string wire;
        size_t written = 0;
        HttpResponse response;
        Clock::time_point intended{};
        Clock::time_point deadline{};
        Clock::time_point retryAt{};
        std::vector<int> owned;  // flat-out: the players this connection cycles through
        size_t nextOwned = 0;
    };

    bool budgetAllows();
    void dispatchPaced(Clock::time_point now);
    void dispatchFlat(Clock::time_point now);
    void start(size_t c, int player, Clock::time_point intended, Clock::time_point now);
    bool openSocket(Connection& conn);
    void send(size_t c);
    // Sends the connection's request again on a new socket (once): true when it went out.
    bool resendFresh(size_t c);
    void onEvent(size_t c, uint32_t events);
    void readFrom(size_t c);
    void complete(size_t c, Clock::time_point now);
    void failRequest(size_t c, uint64_t ErrorCounts::*counter, Clock::time_point now);
    void closeSocket(Connection& conn);
    void watch(Connection& conn, bool write);
    bool allDone() const;

    const Options& options_;
    std::vector<Player> players_;
    std::vector<char> inFlight_;
    std::vector<char> queued_;
    std::vector<Connection> connections_;
    std::vector<int> waiting_;  // paced players whose request is due, in order
    size_t waitingHead_ = 0;
    sockaddr_in address_{};
    int epoll_ = -1;
    Clock::time_point start_;
    Clock::time_point end_;
    std::atomic<int64_t>* budget_;
    AccountSink* accounts_;
    bool stopping_ = false;
    WorkerResult result_;
};

}  // namespace loadtest
