/*
 * Chooses the database behind the account store and holds profile changes in memory until flush()
 * hands them to that database as one batch. The pending map is shared by callers on different
 * threads and guarded by its own mutex.
 */
#include "server/core/AccountStore.h"

#include "server/core/PgAccountStore.h"
#include "server/core/SqliteAccountStore.h"

namespace server {

bool AccountStore::isPostgresUri(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<AccountStore> AccountStore::open(const std::string& location) {
    if (isPostgresUri(location)) return PgAccountStore::open(location);
    return SqliteAccountStore::open(location);
}

void AccountStore::queueProfile(int id, const std::string& nickname, int skin, int pet, int64_t lastSeen) {
    std::lock_guard lock(pendingMutex_);
    // A later report for the same id replaces the earlier one, so a batch holds one row per
    // account.
    pending_[id] = Profile{nickname, skin, pet, lastSeen};
}

size_t AccountStore::pendingCount() {
    std::lock_guard lock(pendingMutex_);
    return pending_.size();
}

bool AccountStore::flush() {
    ProfileBatch batch;
    {
        std::lock_guard lock(pendingMutex_);
        // Swapped out so that the slow write runs without the lock and reports can keep queueing.
        batch.swap(pending_);
    }
    if (batch.empty()) return true;
    if (writeProfiles(batch)) return true;
    // Kept for the next flush: a database that is away for a while loses no profile.
    std::lock_guard lock(pendingMutex_);
    // try_emplace leaves an existing entry alone, so a profile queued during the failed write wins
    // over the older one.
    for (auto& [id, profile] : batch) pending_.try_emplace(id, std::move(profile));
    return false;
}

}  // namespace server
