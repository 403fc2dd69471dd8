#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "tools/loadtest/src/Stats.h"
#include "tools/loadtest/src/Wire.h"

namespace loadtest {

enum class RequestKind { Config, Auth, JoinRoom, Report, Static, Count };
std::string_view kindName(RequestKind kind);

struct Request {
    RequestKind kind = RequestKind::Config;
    std::string_view endpoint;  // "/setuper.php" ...; ignored for Static
    std::string body;
};

struct PlayerPlan {
    std::string identifier;  // the device identifier the credentials come from
    int room = 1;
    long long expectedUserId = 0;  // when known, the Auth answer must carry it
    bool loginOnly = false;        // Config and Auth, then done
    bool staticTarget = false;     // reports only, to a server that answers a fixed body
    double roomChangeChance = 0.05;
    uint64_t seed = 1;
};

// One simulated game client: the request sequence, a car driving circles, and the checks of
// every answer. No I/O: the worker asks for the next request and hands back what came.
class Player {
public:
    enum class Phase { Config, Auth, Join, Report, Done };

    explicit Player(PlayerPlan plan);

    Phase phase() const { return phase_; }
    // When the next request is due (paced runs); the latency clock of that request starts here.
    Clock::time_point due() const { return due_; }
    void startAt(Clock::time_point t) { due_ = t; }

    Request nextRequest();
    // An HTTP 200 answer to the request of that kind; counts what is wrong with it.
    void onAnswer(RequestKind kind, std::string_view body, Clock::time_point now, ErrorCounts& errors);
    // No usable answer (transport, timeout, HTTP status): try again later.
    void onFailure(Clock::time_point now);

    long long userId() const { return userId_; }
    const std::string& identifier() const { return plan_.identifier; }
    uint64_t heldBack() const { return heldBack_; }
    size_t lastAnswerSize() const { return lastAnswerSize_; }

private:
    std::string buildReport();
    void scheduleNextReport(Clock::time_point now);

    PlayerPlan plan_;
    Credentials credentials_;
    std::mt19937_64 rng_;
    Phase phase_;
    NetConfig config_;
    Clock::time_point due_{};
    long long userId_ = 0;
    std::string nickname_;
    std::string roomId_;
    int skin_ = 0;
    int tick_ = 0;
    bool announced_ = false;
    uint64_t heldBack_ = 0;
    size_t lastAnswerSize_ = 0;
    // The car: drives a circle around a centre at a steady speed.
    float centreX_ = 0, centreZ_ = 0, radius_ = 40, speed_ = 15, angle_ = 0;
    int health_ = 100;
};

}  // namespace loadtest
