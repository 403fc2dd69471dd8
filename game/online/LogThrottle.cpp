/*
 * Passes a line to the log only if its kind has been quiet long enough, counting the ones it
 * drops.
 */
#include "game/online/LogThrottle.h"

void LogThrottle::write(engine::LogLevel level, std::string_view kind, std::string_view text, double now) {
    auto it = kinds_.find(kind);
    if (it == kinds_.end()) {
        kinds_.emplace(std::string(kind), Entry{now, 0});
        engine::Log::write(level, text);
        return;
    }
    Entry& e = it->second;
    if (now - e.last < period_) {
        ++e.skipped;
        return;
    }
    engine::Log::write(level, text);
    if (e.skipped > 0)
        engine::Log::message("(" + std::to_string(e.skipped) +
                             " more like it in the last minute not logged)");
    // Only written lines move this time, so a steady stream still gets through once per period.
    e.last = now;
    e.skipped = 0;
}
