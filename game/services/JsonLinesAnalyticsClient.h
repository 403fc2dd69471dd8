#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/services/AnalyticsClient.h"

namespace Analytics {

// One event as a JSON object on one line: {"seq":N,"time_ms":T,"event":"...","params":{...}}.
// Strings are escaped for JSON; bytes that are not valid UTF-8 become U+FFFD, so every line parses.
std::string jsonLine(uint64_t seq, int64_t timeMs, const std::string& name,
                     const std::vector<Parameter>& params);

// The local analytics client: appends every event as a JSON line to `analytics.jsonl` in its directory
// (the data directory), for the player's own records and for tests. The file is rotated before it grows
// past `maxBytes`: analytics.jsonl becomes analytics.1.jsonl, the older ones move up to `keepOld`, the
// oldest is dropped. Its dependency check (the directory exists and the file opens for appending) runs on
// a worker thread started by `start`.
class JsonLinesAnalyticsClient : public AnalyticsClient {
public:
    static constexpr const char* kFileName = "analytics.jsonl";

    explicit JsonLinesAnalyticsClient(std::filesystem::path directory, uint64_t maxBytes = 1 << 20,
                                      int keepOld = 2);
    ~JsonLinesAnalyticsClient() override;

    // Starts the dependency check; a second call does nothing.
    void start();
    // Blocks until the check has completed or `limit` has passed; true when it has completed.
    bool waitChecked(std::chrono::milliseconds limit);

    void checkDependencies(std::function<void(const DependencyStatus&)> done) override;
    void logEvent(const std::string& name, const std::vector<Parameter>& parameters = {}) override;

    std::filesystem::path file() const { return directory_ / kFileName; }
    // analytics.<n>.jsonl, n >= 1.
    std::filesystem::path oldFile(int n) const;

private:
    DependencyStatus runCheck();
    bool openFile();
    void rotate();
    void closeFile();

    const std::filesystem::path directory_;
    const uint64_t maxBytes_;
    const int keepOld_;

    std::mutex mutex_;
    std::condition_variable checked_;
    std::thread worker_;
    bool started_ = false;
    std::optional<DependencyStatus> status_;
    std::vector<std::function<void(const DependencyStatus&)>> waiting_;

    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t seq_ = 0;
    bool writeErrorLogged_ = false;
};

}  // namespace Analytics
