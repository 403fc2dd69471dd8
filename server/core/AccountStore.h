#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace server {

struct Account {
    int id = 0;
    std::string login;
    std::string passHash;  // Argon2id string
    std::string nickname;
    int skin = 0;
    int pet = -1;
};

// Accounts in SQLite (WAL). New accounts are written at once and durably; profile changes and
// last-seen times are queued and written in one transaction by flush(). Thread-safe.
class AccountStore {
public:
    ~AccountStore();
    static std::unique_ptr<AccountStore> open(const std::string& path);  // null (and logged) on failure

    std::optional<Account> findByLogin(const std::string& login);
    // The new account's id; nullopt when the login exists already or the write failed.
    std::optional<int> create(const std::string& login, const std::string& passHash, int64_t now);

    void queueProfile(int id, const std::string& nickname, int skin, int pet, int64_t lastSeen);
    bool flush();  // writes the queued changes; false (and logged) when the write failed
    size_t pendingCount();

private:
    struct Pending {
        std::string nickname;
        int skin;
        int pet;
        int64_t lastSeen;
    };

    AccountStore() = default;
    bool exec(const char* sql);
    bool prepare(const char* sql, sqlite3_stmt** stmt);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* findStmt_ = nullptr;
    sqlite3_stmt* insertStmt_ = nullptr;
    sqlite3_stmt* updateStmt_ = nullptr;
    std::mutex pendingMutex_;
    std::unordered_map<int, Pending> pending_;
};

}  // namespace server
