#pragma once
#include <filesystem>
#include <string>

#include "server/core/Log.h"
#include "server/core/Options.h"

namespace server::test {

// Players' passwords as the game sends them (32 hex digits).
inline const std::string kPassA = "0123456789abcdef0123456789abcdef";
inline const std::string kPassB = "fedcba9876543210fedcba9876543210";

// The server's log kept off stderr and captured for the test's assertions while this lives; a
// fixture's first member, so that it outlives the fixture's servers.
class CapturedLog {
public:
    CapturedLog() {
        Log::setStderr(false);
        Log::startCapture();
    }
    ~CapturedLog() {
        Log::stopCapture();
        Log::setStderr(true);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
};

// A test server: loopback, a port of the kernel's choosing, the cheapest hashing, the database `db`.
inline Options loopbackOptions(const std::string& db, int threads) {
    Options o;
    o.host = "127.0.0.1";
    o.port = 0;
    o.gameFolder = "game";
    o.dbPath = db;
    o.argon2 = Argon2Cost::Min;
    o.threads = threads;
    return o;
}

// A SQLite database file with its write-ahead log and shared-memory files.
inline void removeDatabase(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

}  // namespace server::test
