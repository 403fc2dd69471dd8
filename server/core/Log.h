#pragma once
#include <string>
#include <string_view>

namespace server {

// Process-wide, thread-safe log to stderr. Tests capture lines to assert on them.
// Contract for callers: never pass a password hash or a whole login; name user ids.
class Log {
public:
    static void message(std::string_view text);
    static void error(std::string_view text);
    static void setStderr(bool on);

    static void startCapture();  // clears earlier captured lines
    static void stopCapture();
    static bool contains(std::string_view needle);
    static std::string capturedText();
};

}  // namespace server
