/*
 * Sends each line to up to three places: stderr, an appended log file and an in-memory capture
 * list. Their settings live in one LogState guarded by one mutex, which each function that touches
 * the state locks for itself. The searches work on a copy from `captured`, so they run after the
 * lock is gone.
 */
#include "engine/base/Log.h"

#include <cstdio>
#include <fstream>
#include <mutex>

namespace engine {
namespace {
struct LogState {
    std::mutex mutex;
    std::ofstream file;
    bool toStderr = true;
    bool capturing = false;
    std::vector<Log::Line> lines;
};
// Built on first use, so code that logs while other static objects are being constructed still
// finds it ready.
LogState& state() {
    static LogState s;
    return s;
}
}  // namespace

void Log::message(std::string_view text) {
    write(LogLevel::Message, text);
}
void Log::error(std::string_view text) {
    write(LogLevel::Error, text);
}

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const char* tag = level == LogLevel::Error ? "[error] " : "";
    if (s.toStderr) {
        // The precision limits the read to the view's length, since a string_view need not end in
        // a zero byte.
        std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(text.size()), text.data());
    }
    if (s.file.is_open()) {
        s.file << tag << text << '\n';
        // Flushed per line, so the line leaves the process before a crash and a failed write shows
        // at once in `fileOk`.
        s.file.flush();
    }
    if (s.capturing) s.lines.push_back({level, std::string(text)});
}

bool Log::setFile(const std::filesystem::path& path) {
    {
        // This scope ends before the `error` call below, because that call locks the same
        // non-recursive mutex and would deadlock.
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (s.file.is_open()) s.file.close();
        s.file.open(path, std::ios::out | std::ios::app);
        if (s.file.is_open()) return true;
    }
    error("Cannot open log file " + path.string());
    return false;
}

bool Log::closeFile() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.file.is_open()) return true;
    s.file.flush();
    const bool ok = s.file.good();
    s.file.close();
    return ok && !s.file.fail();
}

bool Log::fileOk() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return !s.file.is_open() || s.file.good();
}

void Log::setStderr(bool on) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.toStderr = on;
}

void Log::startCapture() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.capturing = true;
    s.lines.clear();
}

void Log::stopCapture() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.capturing = false;
}

std::vector<Log::Line> Log::captured() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.lines;
}

bool Log::contains(std::string_view needle) {
    for (const auto& l : captured())
        if (l.text.find(needle) != std::string::npos) return true;
    return false;
}

bool Log::contains(LogLevel level, std::string_view needle) {
    for (const auto& l : captured())
        if (l.level == level && l.text.find(needle) != std::string::npos) return true;
    return false;
}

size_t Log::count(std::string_view needle) {
    size_t n = 0;
    for (const auto& l : captured())
        if (l.text.find(needle) != std::string::npos) ++n;
    return n;
}

}  // namespace engine
