#include "server/core/Rooms.h"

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

class RoomsTest : public testing::Test {
protected:
    Rooms::Clock::time_point t0 = Rooms::Clock::now();
    Rooms rooms{Rooms::Settings{2, 3, 10s, 60s}};

    std::string data(const std::string& key, Rooms::Clock::time_point now) {
        std::string out;
        EXPECT_TRUE(rooms.roomData(key, now, out));
        return out;
    }
};

TEST_F(RoomsTest, RefusesAFullRoomAndTooManyRooms) {
    EXPECT_EQ(rooms.join("1", 1, "a", t0), Rooms::JoinResult::Joined);
    EXPECT_EQ(rooms.join("1", 2, "b", t0), Rooms::JoinResult::Joined);
    EXPECT_EQ(rooms.join("1", 3, "c", t0), Rooms::JoinResult::RoomFull);
    EXPECT_EQ(rooms.join("1", 1, "a", t0), Rooms::JoinResult::Joined);  // already in: no refusal
    EXPECT_EQ(rooms.join("2", 3, "c", t0), Rooms::JoinResult::Joined);
    EXPECT_EQ(rooms.join("3", 4, "d", t0), Rooms::JoinResult::Joined);
    EXPECT_EQ(rooms.join("4", 5, "e", t0), Rooms::JoinResult::TooManyRooms);
}

TEST_F(RoomsTest, AJoinMovesThePlayerOutOfItsOldRoom) {
    rooms.join("1", 1, "a", t0);
    rooms.join("2", 1, "a", t0);
    EXPECT_EQ(rooms.roomsOnline(t0), "1/&2/a");
    EXPECT_EQ(rooms.playerCount(), 1u);
}

TEST_F(RoomsTest, MergesRoomChangesInOrderAcrossPlayers) {
    rooms.join("1", 1, "a", t0);
    rooms.join("1", 2, "b", t0);
    rooms.report("1", 1, reportOf("a|1|-1|1%%door|open&light|on&door|shut"), t0);
    rooms.report("1", 2, reportOf("b|1|-1|1%%light|off&gate|up"), t0);
    EXPECT_EQ(data("1", t0), "door|shut&light|off&gate|up^1%a|1|-1|1%#2%b|1|-1|1%");
}

TEST_F(RoomsTest, SilentPlayersLeaveAndEmptyRoomsKeepTheirStateForAWhile) {
    rooms.join("1", 1, "a", t0);
    rooms.join("1", 2, "b", t0);
    rooms.report("1", 1, reportOf("a|1|-1|1%%door|open"), t0 + 9s);
    EXPECT_EQ(rooms.roomsOnline(t0 + 10s), "1/a");
    EXPECT_EQ(rooms.roomsOnline(t0 + 19s), "1/");
    EXPECT_EQ(data("1", t0 + 60s), "door|open^");
    rooms.sweep(t0 + 80s);
    std::string out;
    EXPECT_FALSE(rooms.roomData("1", t0 + 80s, out));
    EXPECT_EQ(rooms.roomCount(), 0u);
}

TEST_F(RoomsTest, AnExpiredPlayerIsPutBackOnlyIntoTheRoomItJoined) {
    rooms.join("1", 1, "a", t0);
    auto later = t0 + 15s;
    EXPECT_EQ(rooms.report("2", 1, reportOf("a|1|-1|1%%"), later), Rooms::ReportResult::NotMember);
    EXPECT_EQ(rooms.report("1", 1, reportOf("a|1|-1|1%%"), later), Rooms::ReportResult::Applied);
    EXPECT_EQ(rooms.roomsOnline(later), "1/a");
    rooms.leave(1, later);
    EXPECT_EQ(rooms.report("1", 1, reportOf("a|1|-1|1%%"), later), Rooms::ReportResult::NotMember);
}

TEST_F(RoomsTest, TheFirstReportWithTicksFixesThePoseFormatWhileTheRoomHasPlayers) {
    rooms.join("1", 1, "a", t0);
    rooms.join("1", 2, "b", t0);
    const auto heading = reportOf("a|1|-1|1%5|1|2|3|4_&%"), full = reportOf("b|1|-1|1%5|1|2|3|4|5|6_&%");
    EXPECT_EQ(rooms.report("1", 2, reportOf("b|1|-1|1%%"), t0), Rooms::ReportResult::Applied);  // no ticks
    EXPECT_EQ(rooms.report("1", 1, heading, t0), Rooms::ReportResult::Applied);
    EXPECT_EQ(rooms.report("1", 2, full, t0), Rooms::ReportResult::PoseMismatch);
    EXPECT_EQ(data("1", t0), "^1%a|1|-1|1%5|1|2|3|4_&#2%b|1|-1|1%");
    rooms.leave(1, t0);
    rooms.leave(2, t0);
    rooms.join("1", 2, "b", t0);
    EXPECT_EQ(rooms.report("1", 2, full, t0), Rooms::ReportResult::Applied);
}

TEST_F(RoomsTest, UnnamedMembersAreStillListed) {
    rooms.join("1", 7, "", t0);
    rooms.join("1", 8, "amy", t0);
    EXPECT_EQ(rooms.roomsOnline(t0), "1/player7|amy");
}

}  // namespace
}  // namespace server
