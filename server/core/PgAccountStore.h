#pragma once
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/AccountStore.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace server {

// Accounts in PostgreSQL, shared by every server process of a deployment. One connection,
// every statement parameterised (PQexecParams). A lost connection is logged, reset once for the
// statement at hand and otherwise retried at most twice a second, so a database that is away
// costs each request a quick failure answer, never a hang or a crash.
class PgAccountStore : public AccountStore {
public:
    ~PgAccountStore() override;
    static std::unique_ptr<AccountStore> open(const std::string& uri);

    Lookup find(const std::string& login, Account& out) override;
    int create(const std::string& login, const std::string& passHash, int64_t now) override;

protected:
    bool writeProfiles(const ProfileBatch& batch) override;

private:
    explicit PgAccountStore(std::string uri) : uri_(std::move(uri)) {}
    bool connectLocked();
    bool usableLocked();
    // One statement, reconnecting once if the connection was lost; null (and logged) on failure.
    PGresult* execLocked(const char* what, const char* sql, const std::vector<std::string>& params,
                         int expected);

    std::string uri_;  // never logged: it may hold the password
    std::mutex mutex_;
    PGconn* conn_ = nullptr;
    bool lostLogged_ = false;
    std::chrono::steady_clock::time_point nextAttempt_{};
};

}  // namespace server
