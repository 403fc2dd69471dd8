/*
 * Counts game requests by kind, outcome and latency in atomics, and renders them with the caller's
 * room, player, hash and connection figures as Prometheus text. Recording takes no lock and
 * touches one latency bucket; the summing that a histogram needs is left to rendering. A rendering
 * made while requests are being recorded may therefore show one counter of a request and not yet
 * another.
 */
#include "server/core/Metrics.h"

#include <cstdio>

#include "server/core/HttpServer.h"

namespace server {
namespace {

// Indexed by the value of Kind, so the names must stay in the enum's order and a new kind needs
// its name here. There is no range check.
const char* kindName(int k) {
    static const char* names[] = {"Config",    "Auth",        "JoinRoom", "UpdateUserONLINE",
                                  "LeaveRoom", "RoomsOnline", "GetRooms", "GetRoomDataONLINE",
                                  "malformed"};
    return names[k];
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

// Relaxed order is enough, since each counter stands alone and none publishes other data. The
// latency must not be negative: the unsigned cast would turn it into a huge sum.
void Metrics::record(Kind kind, bool ok, std::chrono::nanoseconds latency) {
    PerKind& k = kinds_[kind];
    (ok ? k.ok : k.failed).fetch_add(1, std::memory_order_relaxed);
    k.sumNs.fetch_add(static_cast<uint64_t>(latency.count()), std::memory_order_relaxed);
    double seconds = std::chrono::duration<double>(latency).count();
    // Bounds are inclusive: a latency equal to kBounds[b] lands in bucket b. One above them all
    // ends at index kBounds.size(), the extra bucket shown as +Inf.
    size_t b = 0;
    while (b < kBounds.size() && seconds > kBounds[b]) ++b;
    k.buckets[b].fetch_add(1, std::memory_order_relaxed);
}

std::string Metrics::text(size_t rooms, size_t players, uint64_t passwordHashes,
                          const HttpCounters& http) const {
    std::string out;
    out += "# HELP opencity_requests_total Game requests by kind and outcome.\n";
    out += "# TYPE opencity_requests_total counter\n";
    for (int k = 0; k < KindCount; ++k) {
        std::string kind = kindName(k);
        out += "opencity_requests_total{request=\"" + kind + "\",result=\"ok\"} " +
               std::to_string(kinds_[k].ok.load()) + "\n";
        out += "opencity_requests_total{request=\"" + kind + "\",result=\"error\"} " +
               std::to_string(kinds_[k].failed.load()) + "\n";
    }
    out += "# HELP opencity_request_seconds Time to handle a game request.\n";
    out += "# TYPE opencity_request_seconds histogram\n";
    // A second loop over the kinds, because the text format wants all lines of one metric together
    // under its HELP and TYPE.
    for (int k = 0; k < KindCount; ++k) {
        std::string label = "request=\"" + std::string(kindName(k)) + "\"";
        uint64_t cumulative = 0;
        for (size_t b = 0; b <= kBounds.size(); ++b) {
            // Stored buckets are separate, but `le` means "at most", so each line adds those
            // before it: stored 2, 3, 1 come out as 2, 5, 6.
            cumulative += kinds_[k].buckets[b].load();
            std::string le = b < kBounds.size() ? number(kBounds[b]) : "+Inf";
            out += "opencity_request_seconds_bucket{" + label + ",le=\"" + le + "\"} " +
                   std::to_string(cumulative) + "\n";
        }
        // Nanoseconds become seconds here: 1500000000 is written as 1.5.
        out += "opencity_request_seconds_sum{" + label + "} " + number(kinds_[k].sumNs.load() / 1e9) + "\n";
        // Taken from the running total rather than ok plus failed, so it equals the +Inf bucket
        // even while requests are being recorded.
        out += "opencity_request_seconds_count{" + label + "} " + std::to_string(cumulative) + "\n";
    }
    out += "# HELP opencity_oversized_requests_total Requests refused for their size.\n";
    out += "# TYPE opencity_oversized_requests_total counter\n";
    out += "opencity_oversized_requests_total " + std::to_string(oversized_.load()) + "\n";
    out += "# HELP opencity_rate_limited_total Reads without an account refused for their rate.\n";
    out += "# TYPE opencity_rate_limited_total counter\n";
    out += "opencity_rate_limited_total " + std::to_string(rateLimited_.load()) + "\n";
    out += "# HELP opencity_connections Open connections.\n# TYPE opencity_connections gauge\n";
    out += "opencity_connections " + std::to_string(http.open.load()) + "\n";
    out += "# HELP opencity_connections_refused_total Connections closed at once, over a connection cap.\n";
    out += "# TYPE opencity_connections_refused_total counter\n";
    out += "opencity_connections_refused_total " + std::to_string(http.refused.load()) + "\n";
    out += "# HELP opencity_slow_connections_cut_total Connections cut at a read or write deadline.\n";
    out += "# TYPE opencity_slow_connections_cut_total counter\n";
    out += "opencity_slow_connections_cut_total " + std::to_string(http.cut.load()) + "\n";
    out += "# HELP opencity_rooms Rooms held in memory.\n# TYPE opencity_rooms gauge\n";
    out += "opencity_rooms " + std::to_string(rooms) + "\n";
    out += "# HELP opencity_players Players in rooms.\n# TYPE opencity_players gauge\n";
    out += "opencity_players " + std::to_string(players) + "\n";
    out +=
        "# HELP opencity_password_hashes_total Argon2 runs for requests (new accounts and first checks).\n";
    out += "# TYPE opencity_password_hashes_total counter\n";
    out += "opencity_password_hashes_total " + std::to_string(passwordHashes) + "\n";
    return out;
}

}  // namespace server
