#pragma once
#include <map>
#include <string>
#include <string_view>

#include "engine/base/Log.h"

// Keeps a repeating failure to one log line per kind per period (real time), so an unreachable server
// does not flood the log. The next line of a kind after a quiet spell says how many were left out.
class LogThrottle {
public:
    explicit LogThrottle(double periodSeconds = 60) : period_(periodSeconds) {}

    // Writes `text` unless a line of `kind` was written less than a period before `now`.
    void write(engine::LogLevel level, std::string_view kind, std::string_view text, double now);

private:
    struct Entry {
        double last = 0;
        int skipped = 0;
    };
    double period_;
    std::map<std::string, Entry, std::less<>> kinds_;
};
