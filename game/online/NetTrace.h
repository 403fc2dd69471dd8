#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

// The per-frame trace of online play (--net-trace FILE): a header line, then one tab-separated line per
// frame with the frame number, the real time in seconds, the local car's x, y, z (empty without a car)
// and, for each remote player, its nickname and drawn x, y, z. Fields are never tabs or newlines:
// nicknames are cleaned of both.
class NetTrace {
public:
    NetTrace() = default;
    NetTrace(const NetTrace&) = delete;
    NetTrace& operator=(const NetTrace&) = delete;
    ~NetTrace();

    // Truncates or creates the file; false (logged) when it cannot be opened.
    bool open(const std::filesystem::path& path);
    bool isOpen() const { return file_ != nullptr; }
    // Appends this frame's line (main thread, once per frame).
    void writeFrame();
    void close();

private:
    std::FILE* file_ = nullptr;
    std::string line_;  // reused
};
