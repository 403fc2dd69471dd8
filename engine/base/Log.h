#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Message, Error };

// Process-wide log. Lines go to stderr (unless muted) and to the log file when one is set.
// Tests turn on capture and assert on the captured lines. Main thread only, except
// `message`/`error`, which are safe from any thread.
class Log {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };

    static void message(std::string_view text);
    static void error(std::string_view text);
    static void write(LogLevel level, std::string_view text);

    static bool setFile(const std::filesystem::path& path);  // false (and logged) when it cannot open
    static bool closeFile();  // false when a write to the file failed (disk full, I/O error)
    static bool fileOk();     // no write to the log file has failed so far
    static void setStderr(bool on);

    static void startCapture();  // clears earlier captured lines
    static void stopCapture();
    static std::vector<Line> captured();
    // True when some captured line of that level contains `needle`.
    static bool contains(std::string_view needle);
    static bool contains(LogLevel level, std::string_view needle);
    static size_t count(std::string_view needle);
};

}  // namespace engine
