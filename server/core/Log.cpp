/*
 * Sends each message, under one process-wide mutex, to stderr and to an in-memory list, each
 * behind its own switch. Plain messages and errors meet in one writer, so a captured line carries
 * the same level prefix as the printed one.
 */
#include "server/core/Log.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace server {
namespace {

struct LogState {
    std::mutex mutex;
    bool toStderr = true;
    bool capturing = false;
    std::vector<std::string> lines;
};

LogState& state() {
    // Built on first use, so logging works even from another file's static initialiser.
    static LogState s;
    return s;
}

void write(const char* level, std::string_view text) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // A string_view need not end in a null, hence the explicit length.
    if (s.toStderr) std::fprintf(stderr, "%s%.*s\n", level, static_cast<int>(text.size()), text.data());
    if (s.capturing) s.lines.emplace_back(std::string(level) + std::string(text));
}

}  // namespace

void Log::message(std::string_view text) {
    write("", text);
}
void Log::error(std::string_view text) {
    write("error: ", text);
}

void Log::setStderr(bool on) {
    std::lock_guard lock(state().mutex);
    state().toStderr = on;
}

void Log::startCapture() {
    std::lock_guard lock(state().mutex);
    state().capturing = true;
    state().lines.clear();
}

void Log::stopCapture() {
    std::lock_guard lock(state().mutex);
    // The captured lines stay, so they can still be searched afterwards.
    state().capturing = false;
}

bool Log::contains(std::string_view needle) {
    std::lock_guard lock(state().mutex);
    for (const std::string& line : state().lines)
        if (line.find(needle) != std::string::npos) return true;
    return false;
}

std::string Log::capturedText() {
    std::lock_guard lock(state().mutex);
    std::string all;
    for (const std::string& line : state().lines) all += line + "\n";
    return all;
}

}  // namespace server
