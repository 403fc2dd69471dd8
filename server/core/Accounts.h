#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <string>
#include <unordered_map>

#include "server/core/AccountStore.h"
#include "server/core/Options.h"

namespace server {

// Credential checks. Passwords (the client's 32-hex hash) are stored only as Argon2id strings.
// After one Argon2 verification a keyed digest of login and password is kept in memory, so later
// requests cost one constant-time compare. Unknown logins pay a dummy verification. Failed checks
// are counted per address; over the limit an address is refused until its window passes.
class Accounts {
public:
    enum class Status { Ok, BadCredentials, RateLimited, StoreFailed };
    struct Result {
        Status status = Status::BadCredentials;
        int userId = 0;
        std::string nickname;
    };

    Accounts(AccountStore& store, const Options& options);

    // "Auth": an unknown login becomes a new account.
    Result logIn(const std::string& login, const std::string& password, const std::string& address);
    // Room requests: the login, password and user id must all belong together.
    Result check(const std::string& login, int userId, const std::string& password,
                 const std::string& address);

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
    std::string hashPassword(const std::string& password);
    bool verifyPassword(const std::string& stored, const std::string& password);
    bool rateLimited(const std::string& address);
    void recordFailure(const std::string& address);
    // Log-in (createIfUnknown) always runs Argon2; room requests use the cached digest when there is one.
    Result verifyAndCache(const std::string& login, const std::string& password, bool createIfUnknown);

    AccountStore& store_;
    Options options_;
    unsigned long long opsLimit_;
    size_t memLimit_;
    std::array<unsigned char, 32> key_{};
    std::string dummyHash_;
    // Argon2 is memory-hard (64 MiB a hash at interactive cost): bound how many run at once.
    std::counting_semaphore<64> argonSlots_{2};
    std::mutex createMutex_;
    std::mutex mutex_;
    std::unordered_map<std::string, Cached> cache_;
    std::unordered_map<int, std::string> loginOf_;
    std::unordered_map<std::string, Failures> failures_;
};

}  // namespace server
