#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace loadtest {

using Clock = std::chrono::steady_clock;

// Latencies of one request kind; merged across workers at the end of a run.
class LatencyStats {
public:
    void add(Clock::time_point sent, Clock::time_point done);
    void merge(const LatencyStats& other);

    size_t count() const { return micros_.size(); }
    // Nearest-rank percentile in milliseconds (q in [0, 1]); 0 without samples.
    double percentileMs(double q) const;
    double maxMs() const;
    // Requests per second between the first send and the last answer.
    double perSecond() const;

private:
    mutable std::vector<uint32_t> micros_;
    mutable bool sorted_ = true;
    Clock::time_point first_ = Clock::time_point::max();
    Clock::time_point last_ = Clock::time_point::min();
};

struct ErrorCounts {
    uint64_t connect = 0;    // refused or failed connections
    uint64_t transport = 0;  // reset or closed mid-request
    uint64_t timeout = 0;
    uint64_t http = 0;      // status other than 200 or an unreadable response
    uint64_t framing = 0;   // body not "label?text" / "!message", wrong label, bad room data
    uint64_t refused = 0;   // "!" answers
    uint64_t mismatch = 0;  // a login answered with another user id than before

    void merge(const ErrorCounts& o);
    uint64_t total() const { return connect + transport + timeout + http + framing + refused + mismatch; }
};

}  // namespace loadtest
