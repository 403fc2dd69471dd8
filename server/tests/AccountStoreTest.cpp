#include "server/core/AccountStore.h"

#include <gtest/gtest.h>

#include <vector>

namespace server {
namespace {

// A store whose profile writes fail while `down` is set, as a database away for a while.
class FlakyStore : public AccountStore {
public:
    bool down = false;
    std::vector<ProfileBatch> written;

    Lookup find(const std::string&, Account&) override { return Lookup::Missing; }
    int create(const std::string&, const std::string&, int64_t) override { return kFailed; }

protected:
    bool writeProfiles(const ProfileBatch& batch) override {
        if (down) return false;
        written.push_back(batch);
        return true;
    }
};

TEST(AccountStore, AProfileBatchThatFailsStaysQueuedAndNewerChangesWin) {
    FlakyStore store;
    store.queueProfile(1, "amy", 3, -1, 100);
    store.queueProfile(2, "bob", 1, 2, 100);
    store.down = true;
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(store.pendingCount(), 2u);
    // Learnt while the database was away: newer than the batch that failed.
    store.queueProfile(1, "amy2", 4, -1, 200);
    store.down = false;
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(store.pendingCount(), 0u);
    ASSERT_EQ(store.written.size(), 1u);
    EXPECT_EQ(store.written[0].size(), 2u);
    EXPECT_EQ(store.written[0].at(1).nickname, "amy2");
    EXPECT_EQ(store.written[0].at(1).lastSeen, 200);
    EXPECT_EQ(store.written[0].at(2).nickname, "bob");
    EXPECT_TRUE(store.flush());  // nothing left: nothing written
    EXPECT_EQ(store.written.size(), 1u);
}

}  // namespace
}  // namespace server
