/*
 * Keeps one SQLite connection and three prepared statements for the life of the object, with a
 * mutex that lets one operation use them at a time.
 */
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "server/core/AccountStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace server {

// Accounts in one SQLite file (WAL, synchronous=FULL): the store of a single server.
class SqliteAccountStore : public AccountStore {
public:
    ~SqliteAccountStore() override;
    static std::unique_ptr<AccountStore> open(const std::string& path);

    Lookup find(const std::string& login, Account& out) override;
    int create(const std::string& login, const std::string& passHash, int64_t now) override;

protected:
    bool writeProfiles(const ProfileBatch& batch) override;

private:
    // Private because a bare object has no connection; open() hands out only fully prepared ones.
    SqliteAccountStore() = default;
    bool exec(const char* sql);
    bool prepare(const char* sql, sqlite3_stmt** stmt);

    std::mutex mutex_;
    // Null until open() fills them in.
    sqlite3* db_ = nullptr;
    sqlite3_stmt* findStmt_ = nullptr;
    sqlite3_stmt* insertStmt_ = nullptr;
    sqlite3_stmt* updateStmt_ = nullptr;
};

}  // namespace server
