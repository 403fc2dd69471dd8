#include "server/core/Log.h"
#include "server/core/MemoryRoomStore.h"
#include "server/core/RedisRoomStore.h"
#include "server/tests/support/TestBackends.h"

#include <gtest/gtest.h>

namespace server {
namespace {

using namespace std::chrono_literals;

wire::Report reportOf(const std::string& text) {
    std::string why;
    auto r = wire::parseReport(text, 30, why);
    EXPECT_TRUE(r) << why;
    return r.value_or(wire::Report{});
}

// The same rules in memory and in Redis.
class RoomsTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        RoomStore::Settings settings{2, 3, 10s, 60s};
        if (!GetParam()) {
            rooms = std::make_unique<MemoryRoomStore>(settings);
            return;
        }
        std::string why;
        if (!backends.openRedis(why)) GTEST_SKIP() << why;
        rooms = RedisRoomStore::open(backends.redisUri(), settings, 2);
        ASSERT_TRUE(rooms);
    }
    RoomStore::Clock::time_point t0 = RoomStore::Clock::now();
    test::TestBackends backends;
    std::unique_ptr<RoomStore> rooms;

    std::string data(const std::string& key, RoomStore::Clock::time_point now) {
        std::string out;
        EXPECT_EQ(rooms->roomData(key, now, out), RoomStore::DataResult::Found);
        return out;
    }
    // A report; the room data it answers must be what a read of the room tells.
    RoomStore::ReportResult report(const std::string& key, int userId, const wire::Report& r,
                                   RoomStore::Clock::time_point now) {
        std::string answered;
        auto result = rooms->report(key, userId, r, now, answered);
        if (result == RoomStore::ReportResult::Applied) {
            EXPECT_EQ(answered, data(key, now));
        }
        return result;
    }
};

TEST_P(RoomsTest, RefusesAFullRoomAndTooManyRooms) {
    EXPECT_EQ(rooms->join("1", 1, "a", t0), RoomStore::JoinResult::Joined);
    EXPECT_EQ(rooms->join("1", 2, "b", t0), RoomStore::JoinResult::Joined);
    EXPECT_EQ(rooms->join("1", 3, "c", t0), RoomStore::JoinResult::RoomFull);
    EXPECT_EQ(rooms->join("1", 1, "a", t0), RoomStore::JoinResult::Joined);  // already in: no refusal
    EXPECT_EQ(rooms->join("2", 3, "c", t0), RoomStore::JoinResult::Joined);
    EXPECT_EQ(rooms->join("3", 4, "d", t0), RoomStore::JoinResult::Joined);
    EXPECT_EQ(rooms->join("4", 5, "e", t0), RoomStore::JoinResult::TooManyRooms);
}

TEST_P(RoomsTest, AJoinMovesThePlayerOutOfItsOldRoom) {
    rooms->join("1", 1, "a", t0);
    rooms->join("2", 1, "a", t0);
    EXPECT_EQ(rooms->roomsOnline(t0), "1/&2/a");
    EXPECT_EQ(rooms->playerCount(), 1u);
}

TEST_P(RoomsTest, MergesRoomChangesInOrderAcrossPlayers) {
    rooms->join("1", 1, "a", t0);
    rooms->join("1", 2, "b", t0);
    report("1", 1, reportOf("a|1|-1|1%%door|open&light|on&door|shut"), t0);
    report("1", 2, reportOf("b|1|-1|1%%light|off&gate|up"), t0);
    EXPECT_EQ(data("1", t0), "door|shut&light|off&gate|up^1%a|1|-1|1%#2%b|1|-1|1%");
}

TEST_P(RoomsTest, SilentPlayersLeaveAndEmptyRoomsKeepTheirStateForAWhile) {
    rooms->join("1", 1, "a", t0);
    rooms->join("1", 2, "b", t0);
    report("1", 1, reportOf("a|1|-1|1%%door|open"), t0 + 9s);
    EXPECT_EQ(rooms->roomsOnline(t0 + 10s), "1/a");
    EXPECT_EQ(rooms->roomsOnline(t0 + 19s), "1/");
    EXPECT_EQ(data("1", t0 + 60s), "door|open^");
    rooms->sweep(t0 + 80s);
    std::string out;
    EXPECT_EQ(rooms->roomData("1", t0 + 80s, out), RoomStore::DataResult::NoRoom);
    EXPECT_EQ(rooms->roomCount(), 0u);
}

TEST_P(RoomsTest, AnExpiredPlayerIsPutBackOnlyIntoTheRoomItJoined) {
    rooms->join("1", 1, "a", t0);
    auto later = t0 + 15s;
    EXPECT_EQ(report("2", 1, reportOf("a|1|-1|1%%"), later), RoomStore::ReportResult::NotMember);
    EXPECT_EQ(report("1", 1, reportOf("a|1|-1|1%%"), later), RoomStore::ReportResult::Applied);
    EXPECT_EQ(rooms->roomsOnline(later), "1/a");
    rooms->leave(1, later);
    EXPECT_EQ(report("1", 1, reportOf("a|1|-1|1%%"), later), RoomStore::ReportResult::NotMember);
}

TEST_P(RoomsTest, TheFirstReportWithTicksFixesThePoseFormatWhileTheRoomHasPlayers) {
    rooms->join("1", 1, "a", t0);
    rooms->join("1", 2, "b", t0);
    const auto heading = reportOf("a|1|-1|1%5|1|2|3|4_&%"), full = reportOf("b|1|-1|1%5|1|2|3|4|5|6_&%");
    EXPECT_EQ(report("1", 2, reportOf("b|1|-1|1%%"), t0), RoomStore::ReportResult::Applied);  // no ticks
    EXPECT_EQ(report("1", 1, heading, t0), RoomStore::ReportResult::Applied);
    EXPECT_EQ(report("1", 2, full, t0), RoomStore::ReportResult::PoseMismatch);
    EXPECT_EQ(data("1", t0), "^1%a|1|-1|1%5|1|2|3|4_&#2%b|1|-1|1%");
    rooms->leave(1, t0);
    rooms->leave(2, t0);
    rooms->join("1", 2, "b", t0);
    EXPECT_EQ(report("1", 2, full, t0), RoomStore::ReportResult::Applied);
}

TEST_P(RoomsTest, UnnamedMembersAreStillListed) {
    rooms->join("1", 7, "", t0);
    rooms->join("1", 8, "amy", t0);
    EXPECT_EQ(rooms->roomsOnline(t0), "1/player7|amy");
}

}  // namespace
}  // namespace server

namespace server {
namespace {
INSTANTIATE_TEST_SUITE_P(Stores, RoomsTest, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "Redis" : "Memory";
});
}  // namespace
}  // namespace server

namespace server {
namespace {

TEST(RedisUri, ReadsHostPortPasswordAndDatabase) {
    struct Case {
        const char* uri;
        bool ok;
        const char* host;
        int port;
        const char* user;
        const char* password;
        int db;
    };
    const Case cases[] = {
        {"redis://127.0.0.1", true, "127.0.0.1", 6379, "", "", 0},
        {"redis://cache:6380/3", true, "cache", 6380, "", "", 3},
        {"redis://:s3cret@cache", true, "cache", 6379, "", "s3cret", 0},
        {"redis://game:s3:cret@cache:1/0", true, "cache", 1, "game", "s3:cret", 0},
        {"redis://[::1]:7000", true, "::1", 7000, "", "", 0},
        {"redis://", false, "", 0, "", "", 0},
        {"redis://cache:0", false, "", 0, "", "", 0},
        {"redis://cache:70000", false, "", 0, "", "", 0},
        {"redis://cache/x", false, "", 0, "", "", 0},
        {"redis://[::1", false, "", 0, "", "", 0},
        {"http://cache", false, "", 0, "", "", 0},
    };
    for (const Case& c : cases) {
        auto a = RedisRoomStore::parseUri(c.uri);
        ASSERT_EQ(a.has_value(), c.ok) << c.uri;
        if (!a) continue;
        EXPECT_EQ(a->host, c.host) << c.uri;
        EXPECT_EQ(a->port, c.port) << c.uri;
        EXPECT_EQ(a->user, c.user) << c.uri;
        EXPECT_EQ(a->password, c.password) << c.uri;
        EXPECT_EQ(a->db, c.db) << c.uri;
    }
}

}  // namespace
}  // namespace server
