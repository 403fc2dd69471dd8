/*
 * Keeps atomic counts and latency buckets for each request kind, plus two totals outside the
 * kinds, so threads can count without a lock. Relaxed increments lose nothing but give no order
 * between counters, so a reader may see one moved and a related one not yet.
 */
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace server {

struct HttpCounters;

// Request counters and latency histograms per request kind, written as Prometheus text.
class Metrics {
public:
    // KindCount must stay last: it equals the number of kinds before it, 9, and sizes kinds_.
    enum Kind {
        Config,
        Auth,
        JoinRoom,
        Update,
        Leave,
        RoomsOnline,
        GetRooms,
        RoomData,
        Malformed,
        KindCount
    };

    void record(Kind kind, bool ok, std::chrono::nanoseconds latency);
    void recordOversized() { oversized_.fetch_add(1, std::memory_order_relaxed); }
    void recordRateLimited() { rateLimited_.fetch_add(1, std::memory_order_relaxed); }
    std::string text(size_t rooms, size_t players, uint64_t passwordHashes, const HttpCounters& http) const;

private:
    static constexpr std::array<double, 11> kBounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                       0.01,   0.025,   0.05,   0.1,   1.0};
    struct PerKind {
        std::atomic<uint64_t> ok{0}, failed{0}, sumNs{0};
        // One slot more than there are bounds, 12 for 11, which leaves a place for latencies above
        // the last bound.
        std::array<std::atomic<uint64_t>, kBounds.size() + 1> buckets{};
    };
    std::array<PerKind, KindCount> kinds_;
    std::atomic<uint64_t> oversized_{0};
    std::atomic<uint64_t> rateLimited_{0};
};

}  // namespace server
