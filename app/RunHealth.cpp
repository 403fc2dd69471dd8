/*
 * Samples a running world from a frame hook and keeps first, last and peak figures until publish()
 * hands them to engine::RunStats. The hook compares nextSample_ with the world's clock, so
 * sampling follows game time, not wall time, and sample() itself sets when the next one is due.
 */
#include "app/RunHealth.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/components/Rigidbody.h"
#include "engine/core/RunStats.h"

namespace {

bool finite(const engine::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

RunHealth::RunHealth(engine::World& world) : world_(world) {
    hook_ = world_.addFrameHook([this] {
        if (world_.clock().time >= nextSample_) sample();
    });
}

// The second field of statm is the resident size in pages: 25600 pages of 4096 bytes give 100. A
// file that cannot be opened or parsed gives 0, not an error.
double RunHealth::residentMegabytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long total = 0, resident = 0;
    const int read = std::fscanf(f, "%ld %ld", &total, &resident);
    std::fclose(f);
    if (read != 2) return 0;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void RunHealth::sample() {
    // Counted from the sample just taken, not from a fixed grid: one taken at 63 s puts the next
    // at 73 s.
    nextSample_ = world_.clock().time + 10.0;
    const size_t objects = world_.objects().size();
    const double rss = residentMegabytes();
    size_t notFinite = 0;
    for (const engine::Rigidbody* rb : world_.findObjectsOfType<engine::Rigidbody>())
        if (!finite(rb->position()) || !finite(rb->velocity())) ++notFinite;
    if (!sampled_) {
        objectsFirst_ = objects;
        rssFirst_ = rss;
        sampled_ = true;
    }
    objectsLast_ = objects;
    rssLast_ = rss;
    objectsPeak_ = std::max(objectsPeak_, objects);
    rssPeak_ = std::max(rssPeak_, rss);
    notFinitePeak_ = std::max(notFinitePeak_, notFinite);
}

void RunHealth::publish() const {
    // Written even when no sample was taken; it is 0 then.
    engine::RunStats::set("bodies_not_finite", static_cast<double>(notFinitePeak_));
    if (!sampled_) return;  // a run shorter than the opening minute has no settled figures
    engine::RunStats::set("objects_first", static_cast<double>(objectsFirst_));
    engine::RunStats::set("objects_last", static_cast<double>(objectsLast_));
    engine::RunStats::set("objects_peak", static_cast<double>(objectsPeak_));
    // Kept to one decimal: 512.34 becomes 5123.4, then 5123, then 512.3.
    engine::RunStats::set("rss_mb_first", std::round(rssFirst_ * 10) / 10);
    engine::RunStats::set("rss_mb_last", std::round(rssLast_ * 10) / 10);
    engine::RunStats::set("rss_mb_peak", std::round(rssPeak_ * 10) / 10);
}
