#pragma once
#include <chrono>
#include <filesystem>
#include <memory>

namespace engine {

// An advisory lock (flock) on the file "lock" in a data directory, held for the life of the object,
// so that two copies of the game never write the same stores. The kernel drops it when the process
// dies, so a crash leaves nothing stale. The lock file holds the holder's process id for messages.
class DataDirLock {
public:
    // Waits up to `wait` for another holder to let go. Null (logged) when it still holds the lock
    // then, or when the lock cannot be taken at all (e.g. the directory is not writable and has no
    // lock file yet).
    static std::unique_ptr<DataDirLock> acquire(const std::filesystem::path& dir,
                                                std::chrono::milliseconds wait);
    // The wait in milliseconds from environment `variable` (a whole number >= 0), else `fallback`;
    // a malformed value is logged and ignored.
    static std::chrono::milliseconds waitFromEnvironment(const char* variable,
                                                         std::chrono::milliseconds fallback);
    ~DataDirLock();
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    DataDirLock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::filesystem::path path_;
    int fd_;
};

}  // namespace engine
