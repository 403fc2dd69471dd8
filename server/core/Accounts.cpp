#include "server/core/Accounts.h"

#include <sodium.h>

#include <ctime>
#include <stdexcept>

#include "server/core/Log.h"

namespace server {

Accounts::Accounts(AccountStore& store, const Options& options) : store_(store), options_(options) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    bool interactive = options.argon2 == Argon2Cost::Interactive;
    opsLimit_ = interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
    memLimit_ = interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
    randombytes_buf(key_.data(), key_.size());
    dummyHash_ = hashPassword("00000000000000000000000000000000");
}

Accounts::Digest Accounts::digestOf(const std::string& login, const std::string& password) const {
    std::string message = login + '\n' + password;
    Digest d{};
    crypto_generichash(d.data(), d.size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), key_.data(), key_.size());
    return d;
}

std::string Accounts::hashPassword(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    argonSlots_.acquire();
    int rc = crypto_pwhash_str(out, password.c_str(), password.size(), opsLimit_, memLimit_);
    argonSlots_.release();
    if (rc != 0) {
        Log::error("password hashing ran out of memory");
        return "";
    }
    return out;
}

bool Accounts::verifyPassword(const std::string& stored, const std::string& password) {
    argonSlots_.acquire();
    bool ok = crypto_pwhash_str_verify(stored.c_str(), password.c_str(), password.size()) == 0;
    argonSlots_.release();
    return ok;
}

bool Accounts::rateLimited(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = failures_.find(address);
    if (it == failures_.end()) return false;
    if (std::chrono::steady_clock::now() - it->second.windowStart >= options_.authFailWindow) {
        failures_.erase(it);
        return false;
    }
    return it->second.count >= options_.authFailLimit;
}

void Accounts::recordFailure(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    if (failures_.size() > 100000) failures_.clear();  // bounded memory under a spray of addresses
    Failures& f = failures_[address];
    if (f.count == 0 || now - f.windowStart >= options_.authFailWindow) f = Failures{0, now};
    ++f.count;
}

Accounts::Result Accounts::verifyAndCache(const std::string& login, const std::string& password,
                                          bool createIfUnknown) {
    Result result;
    Digest digest = digestOf(login, password);
    if (!createIfUnknown) {
        std::lock_guard lock(mutex_);
        auto it = cache_.find(login);
        if (it != cache_.end()) {
            if (sodium_memcmp(it->second.digest.data(), digest.data(), digest.size()) == 0) {
                result.status = Status::Ok;
                result.userId = it->second.id;
                result.nickname = it->second.nickname;
            }
            return result;
        }
    }
    std::optional<Account> account = store_.findByLogin(login);
    if (!account && createIfUnknown) {
        std::lock_guard create(createMutex_);
        account = store_.findByLogin(login);  // another request may have made it meanwhile
        if (!account) {
            std::string hash = hashPassword(password);
            if (hash.empty()) return Result{Status::StoreFailed, 0, ""};
            auto id = store_.create(login, hash, std::time(nullptr));
            if (!id) return Result{Status::StoreFailed, 0, ""};
            Log::message("new player " + std::to_string(*id));
            std::lock_guard lock(mutex_);
            cache_[login] = Cached{*id, digest, ""};
            loginOf_[*id] = login;
            return Result{Status::Ok, *id, ""};
        }
    }
    if (!account) {
        verifyPassword(dummyHash_, password);  // same cost as a real check
        return result;
    }
    if (!verifyPassword(account->passHash, password)) return result;
    std::lock_guard lock(mutex_);
    auto [it, inserted] = cache_.try_emplace(login, Cached{account->id, digest, account->nickname});
    loginOf_[account->id] = login;
    return Result{Status::Ok, account->id, it->second.nickname};
}

Accounts::Result Accounts::logIn(const std::string& login, const std::string& password,
                                 const std::string& address) {
    if (rateLimited(address)) return Result{Status::RateLimited, 0, ""};
    Result r = verifyAndCache(login, password, true);  // always a full Argon2 check
    if (r.status == Status::BadCredentials) recordFailure(address);
    return r;
}

Accounts::Result Accounts::check(const std::string& login, int userId, const std::string& password,
                                 const std::string& address) {
    if (rateLimited(address)) return Result{Status::RateLimited, 0, ""};
    Result r = verifyAndCache(login, password, false);
    if (r.status == Status::Ok && r.userId != userId) {
        Log::error("player " + std::to_string(r.userId) + " sent the user id " + std::to_string(userId));
        r = Result{};
    }
    if (r.status == Status::BadCredentials) recordFailure(address);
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
