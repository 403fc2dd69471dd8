/*
 * Stores accounts in a SQLite file through one connection and three statements prepared at open
 * and reused after a reset. open() builds the object in steps, and a failure at any step destroys
 * the half-built store and returns null. Lookups and inserts run one statement each, while profile
 * changes arrive as a batch and are written in a single transaction. mutex_ covers each use of the
 * statements after opening, because bindings and the current row belong to the statement, not to
 * the caller.
 */
#include "server/core/SqliteAccountStore.h"

#include <sqlite3.h>

#include "server/core/Log.h"

namespace server {
namespace {

// SQLite returns null for an SQL NULL, which becomes an empty string here. The text is copied
// because SQLite's pointer dies at the next step or reset.
std::string columnText(sqlite3_stmt* stmt, int col) {
    const unsigned char* text = sqlite3_column_text(stmt, col);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

// Pending profiles need the update statement and the open connection, so the flush comes first.
// Statements are finalized before the close, which SQLite refuses while any remain. Both calls
// accept null, so a store that open() gave up on is destroyed the same way.
SqliteAccountStore::~SqliteAccountStore() {
    flush();
    sqlite3_finalize(findStmt_);
    sqlite3_finalize(insertStmt_);
    sqlite3_finalize(updateStmt_);
    sqlite3_close(db_);
}

bool SqliteAccountStore::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    Log::error(std::string("account db: ") + (err ? err : "unknown error"));
    sqlite3_free(err);
    return false;
}

bool SqliteAccountStore::prepare(const char* sql, sqlite3_stmt** stmt) {
    if (sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr) == SQLITE_OK) return true;
    Log::error(std::string("account db: cannot prepare statement: ") + sqlite3_errmsg(db_));
    return false;
}

std::unique_ptr<AccountStore> SqliteAccountStore::open(const std::string& path) {
    std::unique_ptr<SqliteAccountStore> store(new SqliteAccountStore());
    // NOMUTEX turns off SQLite's own locking of the connection, so mutex_ is what keeps two
    // threads from using it at once.
    if (sqlite3_open_v2(path.c_str(), &store->db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the error text and is closed by
        // the destructor.
        Log::error("account db: cannot open " + path + ": " +
                   (store->db_ ? sqlite3_errmsg(store->db_) : "out of memory"));
        return nullptr;
    }
    // A lock held by another connection is waited for up to two seconds before a statement fails
    // as busy.
    sqlite3_busy_timeout(store->db_, 2000);
    // FULL sync: an account, once answered, survives a crash of the process or the machine.
    bool ok =
        store->exec("PRAGMA journal_mode=WAL") && store->exec("PRAGMA synchronous=FULL") &&
        store->exec(
            "CREATE TABLE IF NOT EXISTS accounts ("
            "id INTEGER PRIMARY KEY AUTOINCREMENT, login TEXT NOT NULL UNIQUE, pass_hash TEXT NOT NULL,"
            "nickname TEXT NOT NULL DEFAULT '', skin INTEGER NOT NULL DEFAULT 0,"
            "pet INTEGER NOT NULL DEFAULT -1, created INTEGER NOT NULL, last_seen INTEGER NOT NULL)") &&
        store->prepare("SELECT id, pass_hash, nickname, skin, pet FROM accounts WHERE login = ?1",
                       &store->findStmt_) &&
        store->prepare("INSERT INTO accounts (login, pass_hash, created, last_seen) VALUES (?1, ?2, ?3, ?3)",
                       &store->insertStmt_) &&
        store->prepare("UPDATE accounts SET nickname = ?2, skin = ?3, pet = ?4, last_seen = ?5 WHERE id = ?1",
                       &store->updateStmt_);
    // The chain stops at its first failure, and its order matters: preparing a statement fails
    // unless the table already exists.
    if (!ok) {
        Log::error("account db: " + path + " is not usable");
        return nullptr;
    }
    return store;
}

AccountStore::Lookup SqliteAccountStore::find(const std::string& login, Account& out) {
    std::lock_guard lock(mutex_);
    sqlite3_reset(findStmt_);
    sqlite3_bind_text(findStmt_, 1, login.c_str(), static_cast<int>(login.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(findStmt_);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(findStmt_);
        if (rc == SQLITE_DONE) return Lookup::Missing;
        Log::error(std::string("account db: lookup failed: ") + sqlite3_errmsg(db_));
        return Lookup::Failed;
    }
    out.id = sqlite3_column_int(findStmt_, 0);
    out.login = login;
    out.passHash = columnText(findStmt_, 1);
    out.nickname = columnText(findStmt_, 2);
    out.skin = sqlite3_column_int(findStmt_, 3);
    out.pet = sqlite3_column_int(findStmt_, 4);
    // Resetting ends the read that the row kept open; left open, it would hold back WAL
    // checkpoints.
    sqlite3_reset(findStmt_);
    return Lookup::Found;
}

int SqliteAccountStore::create(const std::string& login, const std::string& passHash, int64_t now) {
    std::lock_guard lock(mutex_);
    sqlite3_reset(insertStmt_);
    sqlite3_bind_text(insertStmt_, 1, login.c_str(), static_cast<int>(login.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insertStmt_, 2, passHash.c_str(), static_cast<int>(passHash.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insertStmt_, 3, now);
    int rc = sqlite3_step(insertStmt_);
    sqlite3_reset(insertStmt_);
    if (rc != SQLITE_DONE) {
        // The low byte is the primary code, so an extended one matches too: 2067 (unique
        // constraint) & 0xff is 19, SQLITE_CONSTRAINT.
        if ((rc & 0xff) == SQLITE_CONSTRAINT) return kExists;
        Log::error(std::string("account db: insert failed: ") + sqlite3_errmsg(db_));
        return kFailed;
    }
    // The last row id belongs to the connection, so it must be read before the lock is released.
    int64_t id = sqlite3_last_insert_rowid(db_);
    if (id <= 0 || id > 2147483647) {
        Log::error("account db: account id out of range");
        return kFailed;
    }
    return static_cast<int>(id);
}

// All or nothing: one failed update rolls the batch back and returns false. An id with no row
// changes nothing and still counts as success.
bool SqliteAccountStore::writeProfiles(const ProfileBatch& batch) {
    std::lock_guard lock(mutex_);
    if (!exec("BEGIN")) return false;
    for (const auto& [id, p] : batch) {
        sqlite3_reset(updateStmt_);
        sqlite3_bind_int(updateStmt_, 1, id);
        sqlite3_bind_text(updateStmt_, 2, p.nickname.c_str(), static_cast<int>(p.nickname.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int(updateStmt_, 3, p.skin);
        sqlite3_bind_int(updateStmt_, 4, p.pet);
        sqlite3_bind_int64(updateStmt_, 5, p.lastSeen);
        if (sqlite3_step(updateStmt_) != SQLITE_DONE) {
            Log::error(std::string("account db: profile update failed: ") + sqlite3_errmsg(db_));
            sqlite3_reset(updateStmt_);
            exec("ROLLBACK");
            return false;
        }
    }
    sqlite3_reset(updateStmt_);
    if (exec("COMMIT")) return true;
    // A failed commit can leave the transaction open, and the next BEGIN would then fail.
    exec("ROLLBACK");
    return false;
}

}  // namespace server
