#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/core/AccountStore.h"
#include "server/core/HashPool.h"
#include "server/core/Options.h"
#include "server/core/RateLimiter.h"

namespace server {

// Credential checks. Passwords (the client's 32-hex hash) are stored only as Argon2id strings.
// After one Argon2 verification a keyed digest of login and password (BLAKE2b with a key drawn
// for this process) is kept in memory, so later log-ins and room requests of that login cost one
// constant-time compare. Argon2 runs on its own small pool (HashPool), never on more threads than
// it has; a flood beyond its queue is refused as busy. Unknown logins pay a dummy verification. Failed checks
// are counted per address and login; over the limit that pair is refused until its window passes.
class Accounts {
public:
    enum class Status { Ok, BadCredentials, RateLimited, StoreFailed, Busy, TooManyAccounts };
    struct Result {
        Status status = Status::BadCredentials;
        int userId = 0;
        std::string nickname;
    };

    Accounts(AccountStore& store, const Options& options);

    using Clock = std::chrono::steady_clock;
    // "Auth": an unknown login becomes a new account (at most `accountsPerAddressHour` from one
    // address). A hash that has not started by `hashDeadline` is not run: Busy.
    Result logIn(const std::string& login, const std::string& password, const std::string& address,
                 Clock::time_point hashDeadline = Clock::time_point::max());
    // Room requests: the login, password and user id must all belong together.
    Result check(const std::string& login, int userId, const std::string& password,
                 const std::string& address, Clock::time_point hashDeadline = Clock::time_point::max());
    // Whether this login and password were verified in this run, so checking them needs no hash.
    bool verifiedInThisRun(const std::string& login, const std::string& password) const;

    size_t hashThreads() const { return hashPool_.threadCount(); }
    // Argon2 runs made for requests (the start-up's dummy hash not counted).
    uint64_t hashRuns() const { return hashRuns_.load(std::memory_order_relaxed); }

    // Nickname, skin and pet learnt from a report; written to the store in the next batch.
    void learnProfile(int userId, const std::string& nickname, int skin, int pet);

private:
    using Digest = std::array<unsigned char, 32>;
    struct Cached {
        int id;
        Digest digest;
        std::string nickname;
    };
    struct Failures {
        int count = 0;
        std::chrono::steady_clock::time_point windowStart;
    };

    Digest digestOf(const std::string& login, const std::string& password) const;
    enum class Verdict { Match, Mismatch, Busy };
    static constexpr size_t kMaxQueuedHashes = 512;

    // The Argon2id string; nullopt when the pool is full, empty when hashing failed.
    std::optional<std::string> hashPassword(const std::string& password, Clock::time_point deadline);
    Verdict verifyPassword(const std::string& stored, const std::string& password,
                           Clock::time_point deadline);
    Result remember(const std::string& login, const Digest& digest, int id, const std::string& nickname);
    static std::string failureKey(const std::string& address, const std::string& login);
    bool rateLimited(const std::string& key);
    void recordFailure(const std::string& key);
    Result verifyAndCache(const std::string& login, const std::string& password, const std::string* newFrom,
                          Clock::time_point deadline);

    AccountStore& store_;
    Options options_;
    unsigned long long opsLimit_;
    size_t memLimit_;
    std::array<unsigned char, 32> key_{};
    std::string dummyHash_;
    std::mutex createMutex_;
    mutable std::mutex mutex_;
    RateLimiter newAccounts_;  // per client address
    std::unordered_map<std::string, Cached> cache_;
    std::unordered_map<int, std::string> loginOf_;
    std::unordered_map<std::string, Failures> failures_;
    std::atomic<uint64_t> hashRuns_{0};
    HashPool hashPool_;  // last: its threads stop before the members they use go
};

}  // namespace server
