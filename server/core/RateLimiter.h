#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

// A token bucket per key (a client address, an account): `burst` at once, refilled at `burst`
// per `period`. Thread-safe; full buckets are forgotten, so memory follows the active keys.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    RateLimiter(double burst, std::chrono::milliseconds period);

    // Takes one token; false (nothing taken) when the key has none left.
    bool take(const std::string& key, Clock::time_point now = Clock::now());
    // Whether `take` would succeed, taking nothing.
    bool available(const std::string& key, Clock::time_point now = Clock::now());
    size_t keyCount();

private:
    struct Bucket {
        double tokens;
        Clock::time_point updated;
    };
    double refill(Bucket& bucket, Clock::time_point now) const;
    void pruneLocked(Clock::time_point now);

    double burst_;
    double perSecond_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    Clock::time_point lastPrune_{};
};

}  // namespace server
