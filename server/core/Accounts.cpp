#include "server/core/Accounts.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "server/core/Log.h"
#include "server/core/Wire.h"

namespace server {

namespace {

// Argon2 at interactive cost keeps a core busy for a run; leave the other cores to the requests.
size_t hashThreadsFor(const Options& options) {
    if (options.hashThreads > 0) return static_cast<size_t>(options.hashThreads);
    size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<size_t>(cores / 2, 1, 4);
}

}  // namespace

Accounts::Accounts(AccountStore& store, const Options& options)
    : store_(store),
      options_(options),
      newAccounts_(options.accountsPerAddressHour, std::chrono::hours(1)),
      hashPool_(hashThreadsFor(options), kMaxQueuedHashes) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    bool interactive = options.argon2 == Argon2Cost::Interactive;
    opsLimit_ = interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
    memLimit_ = interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
    randombytes_buf(key_.data(), key_.size());
    dummyHash_ = hashPassword("00000000000000000000000000000000", Clock::time_point::max()).value_or("");
    hashRuns_ = 0;
}

Accounts::Digest Accounts::digestOf(const std::string& login, const std::string& password) const {
    std::string message = login + '\n' + password;
    Digest d{};
    crypto_generichash(d.data(), d.size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), key_.data(), key_.size());
    return d;
}

std::optional<std::string> Accounts::hashPassword(const std::string& password, Clock::time_point deadline) {
    char out[crypto_pwhash_STRBYTES];
    int rc = -1;
    if (!hashPool_.run(
            [&] {
                hashRuns_.fetch_add(1, std::memory_order_relaxed);
                rc = crypto_pwhash_str(out, password.c_str(), password.size(), opsLimit_, memLimit_);
            },
            deadline))
        return std::nullopt;
    if (rc != 0) {
        Log::error("password hashing ran out of memory");
        return std::string();
    }
    return std::string(out);
}

Accounts::Verdict Accounts::verifyPassword(const std::string& stored, const std::string& password,
                                           Clock::time_point deadline) {
    bool ok = false;
    if (!hashPool_.run(
            [&] {
                hashRuns_.fetch_add(1, std::memory_order_relaxed);
                ok = crypto_pwhash_str_verify(stored.c_str(), password.c_str(), password.size()) == 0;
            },
            deadline))
        return Verdict::Busy;
    return ok ? Verdict::Match : Verdict::Mismatch;
}

bool Accounts::rateLimited(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = failures_.find(key);
    if (it == failures_.end()) return false;
    if (std::chrono::steady_clock::now() - it->second.windowStart >= options_.authFailWindow) {
        failures_.erase(it);
        return false;
    }
    return it->second.count >= options_.authFailLimit;
}

void Accounts::recordFailure(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    if (failures_.size() > 100000) failures_.clear();  // bounded memory under a spray of addresses
    Failures& f = failures_[key];
    if (f.count == 0 || now - f.windowStart >= options_.authFailWindow) f = Failures{0, now};
    ++f.count;
}

Accounts::Result Accounts::remember(const std::string& login, const Digest& digest, int id,
                                    const std::string& nickname) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = cache_.try_emplace(login, Cached{id, digest, nickname});
    loginOf_[id] = login;
    return Result{Status::Ok, id, it->second.nickname};
}

bool Accounts::verifiedInThisRun(const std::string& login, const std::string& password) const {
    Digest digest = digestOf(login, password);
    std::lock_guard lock(mutex_);
    auto it = cache_.find(login);
    return it != cache_.end() && sodium_memcmp(it->second.digest.data(), digest.data(), digest.size()) == 0;
}

// `newFrom` (the client address) makes an unknown login a new account; room requests pass none.
Accounts::Result Accounts::verifyAndCache(const std::string& login, const std::string& password,
                                          const std::string* newFrom, Clock::time_point deadline) {
    Digest digest = digestOf(login, password);
    {
        // A login verified once in this run: its password is known, so no Argon2 either way.
        std::lock_guard lock(mutex_);
        auto it = cache_.find(login);
        if (it != cache_.end()) {
            if (sodium_memcmp(it->second.digest.data(), digest.data(), digest.size()) != 0) return Result{};
            return Result{Status::Ok, it->second.id, it->second.nickname};
        }
    }
    Account account;
    AccountStore::Lookup found = store_.find(login, account);
    if (found == AccountStore::Lookup::Failed) return Result{Status::StoreFailed, 0, ""};
    if (found == AccountStore::Lookup::Missing && newFrom) {
        // One address making accounts by the hundred is a bot filling the table or the rooms.
        if (!newAccounts_.available(*newFrom)) return Result{Status::TooManyAccounts, 0, ""};
        // Hash outside the lock, so first log-ins run side by side on the hashing pool.
        std::optional<std::string> hash = hashPassword(password, deadline);
        if (!hash) return Result{Status::Busy, 0, ""};
        if (hash->empty()) return Result{Status::StoreFailed, 0, ""};
        std::unique_lock create(createMutex_);
        found = store_.find(login, account);  // another request may have made it meanwhile
        if (found == AccountStore::Lookup::Failed) return Result{Status::StoreFailed, 0, ""};
        if (found == AccountStore::Lookup::Missing) {
            if (!newAccounts_.take(*newFrom)) return Result{Status::TooManyAccounts, 0, ""};
            int id = store_.create(login, *hash, std::time(nullptr));
            if (id == AccountStore::kFailed) return Result{Status::StoreFailed, 0, ""};
            if (id != AccountStore::kExists) {
                create.unlock();
                Log::message("new player " + std::to_string(id));
                return remember(login, digest, id, "");
            }
            // Another server made this login in the meantime: check against its hash.
            found = store_.find(login, account);
            if (found != AccountStore::Lookup::Found) return Result{Status::StoreFailed, 0, ""};
        }
    }
    if (found == AccountStore::Lookup::Missing) {
        // Same cost as a real check, so an unknown login does not show by its speed.
        if (verifyPassword(dummyHash_, password, deadline) == Verdict::Busy)
            return Result{Status::Busy, 0, ""};
        return Result{};
    }
    switch (verifyPassword(account.passHash, password, deadline)) {
        case Verdict::Busy:
            return Result{Status::Busy, 0, ""};
        case Verdict::Mismatch:
            return Result{};
        case Verdict::Match:
            break;
    }
    // A nickname stored before invisible characters were stripped loses them here; one the game could
    // not read in its log-in answer (an older rule, an edited database) is not answered: the game then
    // keeps its own, and the next report stores a good one.
    std::string nickname = wire::withoutInvisibles(account.nickname);
    if (!nickname.empty() && !wire::validNickname(nickname)) {
        Log::error("account " + std::to_string(account.id) +
                   " has a stored nickname the game cannot read; not sent");
        nickname.clear();
    }
    return remember(login, digest, account.id, nickname);
}

// Failures count per address and login: players behind one carrier address do not lock each
// other out, and guessing one login's password is still slowed down.
std::string Accounts::failureKey(const std::string& address, const std::string& login) {
    return address + '\n' + login;
}

Accounts::Result Accounts::logIn(const std::string& login, const std::string& password,
                                 const std::string& address, Clock::time_point hashDeadline) {
    std::string key = failureKey(address, login);
    if (rateLimited(key)) return Result{Status::RateLimited, 0, ""};
    Result r = verifyAndCache(login, password, &address, hashDeadline);
    if (r.status == Status::BadCredentials) recordFailure(key);
    return r;
}

Accounts::Result Accounts::check(const std::string& login, int userId, const std::string& password,
                                 const std::string& address, Clock::time_point hashDeadline) {
    std::string key = failureKey(address, login);
    if (rateLimited(key)) return Result{Status::RateLimited, 0, ""};
    Result r = verifyAndCache(login, password, nullptr, hashDeadline);
    if (r.status == Status::Ok && r.userId != userId) {
        Log::error("player " + std::to_string(r.userId) + " sent the user id " + std::to_string(userId));
        r = Result{};
    }
    if (r.status == Status::BadCredentials) recordFailure(key);
    return r;
}

void Accounts::learnProfile(int userId, const std::string& nickname, int skin, int pet) {
    {
        std::lock_guard lock(mutex_);
        auto login = loginOf_.find(userId);
        if (login == loginOf_.end()) return;
        cache_[login->second].nickname = nickname;
    }
    store_.queueProfile(userId, nickname, skin, pet, std::time(nullptr));
}

}  // namespace server
