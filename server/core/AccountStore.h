#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

struct Account {
    int id = 0;
    std::string login;
    std::string passHash;  // Argon2id string
    std::string nickname;
    int skin = 0;
    int pet = -1;
};

// Where accounts live: an SQLite file (SqliteAccountStore, the embedded default) or a PostgreSQL
// database shared by several servers (PgAccountStore). New accounts are written at once and
// durably; profile changes and last-seen times are queued and written in one batch by flush().
// Thread-safe.
class AccountStore {
public:
    enum class Lookup { Found, Missing, Failed };
    static constexpr int kExists = 0;   // create(): the login has an account already
    static constexpr int kFailed = -1;  // create(): the write failed

    virtual ~AccountStore() = default;
    // A "postgresql://" or "postgres://" URI opens PostgreSQL, anything else an SQLite file.
    // Null (and logged) when the store cannot be used.
    static std::unique_ptr<AccountStore> open(const std::string& location);
    static bool isPostgresUri(const std::string& location);

    // Failed when the store could not answer (logged), so a lost database is never read as an
    // unknown login.
    virtual Lookup find(const std::string& login, Account& out) = 0;
    // The new account's id, kExists or kFailed.
    virtual int create(const std::string& login, const std::string& passHash, int64_t now) = 0;

    void queueProfile(int id, const std::string& nickname, int skin, int pet, int64_t lastSeen);
    // Writes the queued changes; false (and logged) when the write failed, and the changes stay
    // queued for the next try unless newer ones came meanwhile.
    bool flush();
    size_t pendingCount();

protected:
    struct Profile {
        std::string nickname;
        int skin;
        int pet;
        int64_t lastSeen;
    };
    using ProfileBatch = std::unordered_map<int, Profile>;
    virtual bool writeProfiles(const ProfileBatch& batch) = 0;

private:
    std::mutex pendingMutex_;
    ProfileBatch pending_;
};

}  // namespace server
