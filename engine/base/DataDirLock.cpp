#include "engine/base/DataDirLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "engine/base/Log.h"

namespace engine {
namespace {

// The process id the holder wrote, or empty when there is none to read.
std::string holderOf(int fd) {
    char buf[32];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return {};
    std::string_view text(buf, static_cast<size_t>(n));
    if (const size_t eol = text.find('\n'); eol != std::string_view::npos) text = text.substr(0, eol);
    long pid = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (ec != std::errc() || ptr != text.data() + text.size() || pid <= 0) return {};
    return std::to_string(pid);
}

}  // namespace

std::unique_ptr<DataDirLock> DataDirLock::acquire(const std::filesystem::path& dir,
                                                  std::chrono::milliseconds wait) {
    const std::filesystem::path path = dir / "lock";
    const std::string cannot =
        "Cannot lock the data directory '" + dir.string() + "' (" + path.string() + "): ";
    // O_NONBLOCK so that a FIFO in its place cannot stall the open.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
    // Another user's lock file, or a read-only directory that already has one: flock works on a
    // descriptor opened for reading too.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        const int createErrno = errno;
        fd = ::open(path.c_str(), O_RDONLY | kFlags);
        if (fd < 0 && errno == ENOENT) errno = createErrno;
    }
    if (fd < 0) {
        Log::error(cannot + std::strerror(errno));
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Log::error(cannot + "not a regular file");
        return nullptr;
    }

    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            Log::error(cannot + std::strerror(errno));
            ::close(fd);
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            const std::string holder = holderOf(fd);
            Log::error("The data directory '" + dir.string() + "' is in use by another copy of the game" +
                       (holder.empty() ? "" : " (process " + holder + ")") + "; not starting");
            ::close(fd);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Best effort (a lock file opened read-only keeps no id): it only makes a later copy's message
    // more helpful.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return std::unique_ptr<DataDirLock>(new DataDirLock(path, fd));
}

std::chrono::milliseconds DataDirLock::waitFromEnvironment(const char* variable,
                                                           std::chrono::milliseconds fallback) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return fallback;
    const std::string_view value(text);
    long ms = 0;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
    if (ec != std::errc() || ptr != value.data() + value.size() || ms < 0) {
        Log::error(std::string(variable) + " must be a whole number of milliseconds; using " +
                   std::to_string(fallback.count()));
        return fallback;
    }
    return std::chrono::milliseconds(ms);
}

DataDirLock::~DataDirLock() {
    ::close(fd_);  // releases the lock; the file stays, so no other copy races on creating it
}

}  // namespace engine
