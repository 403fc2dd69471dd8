/*
 * Checks the functions that turn the multiplayer wire texts into typed data: ticks, room answers,
 * room state, the room list and the network settings. The texts nest by separator: an answer
 * splits into state and records, a record into user, profile and ticks, and a tick into pose,
 * velocity and actions. The functions are called directly, without a world. Several tests reuse
 * one output object, which also shows that a later parse replaces what an earlier one left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/online/OnlineTexts.h"

namespace {

using online::TickResult;

struct TickCase {
    const char* name;
    const char* text;
    bool fullRotation;
    TickResult result;
};

TEST(TickStringTest, ReadsWellFormedTicks) {
    online::TickData t;
    std::string err;
    // The pose stands before "_", the velocity between "_" and "&", and the actions after "&",
    // separated by "*". The fifth pose number, 9000, is the turn about y and so lands in the
    // middle of angles.
    ASSERT_EQ(online::parseTick("37|12345|-250|6789|9000_&2|3*4|80 100", false, t, err), TickResult::Ok)
        << err;
    EXPECT_EQ(t.tickID, 37);
    EXPECT_EQ(t.position, (std::array<int32_t, 3>{12345, -250, 6789}));
    EXPECT_EQ(t.angles, (std::array<int32_t, 3>{0, 9000, 0}));
    EXPECT_FALSE(t.hasVelocity);
    EXPECT_FALSE(t.teleport);
    ASSERT_EQ(t.actions.size(), 2u);
    EXPECT_EQ(t.actions[0].id, 2);
    EXPECT_EQ(t.actions[0].data, "3");
    EXPECT_EQ(t.actions[1].id, 4);
    // Only the first "|" splits an action; the blank inside the data stays for whoever reads that
    // action.
    EXPECT_EQ(t.actions[1].data, "80 100");

    // Teleport is a mark, not an action; the velocity piece is six numbers.
    ASSERT_EQ(online::parseTick("5|0|0|0|0_1|2|3|-4|-5|-6&1|*2|4", false, t, err), TickResult::Ok) << err;
    EXPECT_TRUE(t.teleport);
    EXPECT_TRUE(t.hasVelocity);
    EXPECT_EQ(t.velocity, (std::array<int32_t, 6>{1, 2, 3, -4, -5, -6}));
    ASSERT_EQ(t.actions.size(), 1u);
    EXPECT_EQ(t.actions[0].id, 2);

    // Full rotation: seven pose numbers; without it the extra angles are ignored.
    ASSERT_EQ(online::parseTick("1|0|0|0|100|200|300_&", true, t, err), TickResult::Ok);
    EXPECT_EQ(t.angles, (std::array<int32_t, 3>{100, 200, 300}));
    ASSERT_EQ(online::parseTick("1|0|0|0|100|200|300_&", false, t, err), TickResult::Ok);
    // The first angle means x with full rotation but y without it, so the same text gives {100,
    // 200, 300} above and {0, 100, 0} here.
    EXPECT_EQ(t.angles, (std::array<int32_t, 3>{0, 100, 0}));
    // A tick without an "&" or "_" still reads.
    ASSERT_EQ(online::parseTick("1|0|0|0|100", false, t, err), TickResult::Ok);
}

TEST(TickStringTest, RejectsMalformedAndOutOfRangeTicks) {
    // Texts of fewer than two characters count as no tick and give Empty; the other rows hold
    // something that cannot be accepted and give Bad. Several sit just past a limit: 2147483648 is
    // one more than an int32 holds, and 36001 is a hundredth of a degree over a full turn.
    const TickCase cases[] = {
        {"empty", "", false, TickResult::Empty},
        {"one char", "7", false, TickResult::Empty},
        {"too few numbers", "1|2|3|4_&", false, TickResult::Bad},
        {"too many numbers", "1|2|3|4|5|6|7|8_&", true, TickResult::Bad},
        {"letters", "1|2|x|4|5_&", false, TickResult::Bad},
        {"trailing garbage", "1|2|3|4|5z_&", false, TickResult::Bad},
        {"plus sign", "1|+2|3|4|5_&", false, TickResult::Bad},
        {"space", "1| 2|3|4|5_&", false, TickResult::Bad},
        {"empty number", "1||3|4|5_&", false, TickResult::Bad},
        {"negative tick", "-1|2|3|4|5_&", false, TickResult::Bad},
        {"int32 overflow", "1|2147483648|3|4|5_&", false, TickResult::Bad},
        {"position beyond the world", "1|100000001|0|0|0_&", false, TickResult::Bad},
        {"angle beyond a turn", "1|0|0|0|36001_&", false, TickResult::Bad},
        {"ignored angle still checked", "1|0|0|0|0|99999|0_&", false, TickResult::Bad},
        {"short velocity", "1|0|0|0|0_1|2|3&", false, TickResult::Bad},
        {"long velocity", "1|0|0|0|0_1|2|3|4|5|6|7&", false, TickResult::Bad},
        {"velocity too fast", "1|0|0|0|0_10000001|0|0|0|0|0&", false, TickResult::Bad},
        {"action id not a number", "1|0|0|0|0_&x|3", false, TickResult::Bad},
        {"action id beyond 16 bits", "1|0|0|0|0_&70000|3", false, TickResult::Bad},
    };
    for (const TickCase& c : cases) {
        online::TickData t;
        std::string err;
        EXPECT_EQ(online::parseTick(c.text, c.fullRotation, t, err), c.result) << c.name;
        // Bad has to say why, while Empty carries no such duty.
        if (c.result == TickResult::Bad) {
            EXPECT_FALSE(err.empty()) << c.name;
        }
    }
}

TEST(TickStringTest, HundredthsCutTowardZeroAndSaturate) {
    EXPECT_EQ(online::toHundredths(123.456f), 12345);
    EXPECT_EQ(online::toHundredths(-2.5f), -250);
    EXPECT_EQ(online::toHundredths(-0.009f), 0);
    // 35999.6 is cut to 35999; rounding would give 36000, a full turn instead of an angle just
    // below it.
    EXPECT_EQ(online::toHundredths(359.996f), 35999);
    // Values beyond the int32 range stop at its ends, and NaN becomes 0, because a plain cast of
    // either would be undefined.
    EXPECT_EQ(online::toHundredths(1e30f), INT32_MAX);
    EXPECT_EQ(online::toHundredths(-1e30f), INT32_MIN);
    EXPECT_EQ(online::toHundredths(std::nanf("")), 0);
}

TEST(RoomDataTest, SplitsStateAndRecords) {
    online::RoomDataAnswer a;
    // State comes before "^", then records separated by "#", each as id%profile%ticks. The closing
    // "%" gives ann an empty ticks piece, which is still a valid record.
    online::parseRoomData("door|open&light|red^7%bob|3|-1|2%1|0|0|0|0_&#8%ann|1|0|1%", a);
    EXPECT_TRUE(a.hasState);
    EXPECT_EQ(a.state, "door|open&light|red");
    ASSERT_EQ(a.records.size(), 2u);
    EXPECT_TRUE(a.records[0].valid);
    EXPECT_EQ(a.records[0].userID, 7);
    EXPECT_EQ(a.records[0].nickname, "bob");
    EXPECT_EQ(a.records[0].ticks, "1|0|0|0|0_&");
    EXPECT_TRUE(a.records[1].valid);
    EXPECT_EQ(a.records[1].ticks, "");

    // Without "^" there is no state; with several only the first two pieces count.
    online::parseRoomData("7%bob|3|-1|2%", a);
    EXPECT_FALSE(a.hasState);
    ASSERT_EQ(a.records.size(), 1u);
    online::parseRoomData("s|1^7%bob|3|-1|2%^9%eve|1|1|1%", a);
    EXPECT_EQ(a.state, "s|1");
    ASSERT_EQ(a.records.size(), 1u);
    EXPECT_EQ(a.records[0].nickname, "bob");
}

TEST(RoomDataTest, FlagsMalformedRecords) {
    struct Case {
        const char* name;
        const char* payload;
        size_t records;    // kept after the short ones are left out
        bool valid;        // of the first kept record
        const char* nick;  // of the first kept record
        bool noPlayers;
    };
    // Two lengths matter: a first record as short as "ab" marks an answer without players, while
    // "abcd" is left out as a record but does not set that flag. Longer faulty records are kept,
    // with valid false and an error text.
    const Case cases[] = {
        {"empty answer", "", 0, false, "", true},
        {"state only", "a|1^", 0, false, "", true},
        {"tiny first record", "ab", 0, false, "", true},
        {"short record left out", "abcd#7%bob|3|-1|2%", 1, true, "bob", false},
        {"two pieces", "7%bob|3|-1|2", 1, false, "bob", false},
        {"user id not a number", "x7%bob|3|-1|2%", 1, false, "bob", false},
        {"empty nickname", "7%|3|-1|2%1|0|0|0|0_&", 1, false, "", false},
        {"skin not a number", "7%bob|x|-1|2%", 1, false, "bob", false},
        {"pet beyond 16 bits", "7%bob|3|99999|2%", 1, false, "bob", false},
        {"profile too short", "7%bob|3%ticks", 1, false, "bob", false},
        {"extra pieces ignored", "7%bob|3|-1|2%%x%y", 1, true, "bob", false},
    };
    for (const Case& c : cases) {
        online::RoomDataAnswer a;
        online::parseRoomData(c.payload, a);
        EXPECT_EQ(a.firstRecordTooShort, c.noPlayers) << c.name;
        ASSERT_EQ(a.records.size(), c.records) << c.name;
        if (!c.records) continue;
        EXPECT_EQ(a.records[0].valid, c.valid) << c.name;
        // A rejected record still carries the nickname that could be read, so bob is expected even
        // where his user id is not a number.
        EXPECT_EQ(a.records[0].nickname, c.nick) << c.name;
        if (!c.valid) {
            EXPECT_FALSE(a.records[0].error.empty()) << c.name;
        }
    }
}

TEST(RoomStateTest, ReadsPairsAllOrNothing) {
    std::vector<online::StatePair> pairs;
    std::string err;
    ASSERT_TRUE(online::parseRoomState("door|open&light|red", pairs, err));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].name, "light");
    EXPECT_EQ(pairs[1].value, "red");
    ASSERT_TRUE(online::parseRoomState("door|&", pairs, err));  // an empty value is a value
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].value, "");
    // An empty text is a state without pairs, not an error.
    EXPECT_TRUE(online::parseRoomState("", pairs, err));
    EXPECT_TRUE(pairs.empty());

    // In "door|open&light" the first pair is well formed, yet it must not come back alone: a piece
    // without "|" or without a name rejects the whole text and leaves pairs empty.
    for (const char* bad : {"door|open&light", "door|open&|red", "novalue"}) {
        EXPECT_FALSE(online::parseRoomState(bad, pairs, err)) << bad;
        EXPECT_TRUE(pairs.empty()) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }
}

TEST(RoomListTest, CountsPlayersPerRoom) {
    std::vector<online::RoomCount> rooms;
    // Rooms are separated by "&", a name and its players by "/", the players by "|". The name ends
    // at its first dot, so "9.main" is room 9. "3/" is a room with 0 players, not 1, and "nolist"
    // is left out for want of a "/".
    online::parseRoomList("9.main/bob|ann|eve&3/&nolist&12.x.y/solo", rooms);
    ASSERT_EQ(rooms.size(), 3u);
    EXPECT_EQ(rooms[0].name, "9");
    EXPECT_EQ(rooms[0].players, 3);
    EXPECT_EQ(rooms[1].name, "3");
    EXPECT_EQ(rooms[1].players, 0);
    EXPECT_EQ(rooms[2].name, "12");
    EXPECT_EQ(rooms[2].players, 1);
    online::parseRoomList("", rooms);
    EXPECT_TRUE(rooms.empty());
}

TEST(NetConfigTest, ReadsThreePieces) {
    online::NetConfig c;
    ASSERT_TRUE(online::parseNetConfig("500%10%3", c));
    EXPECT_EQ(c.periodMs, 500);
    EXPECT_EQ(c.ticks, 10);
    EXPECT_EQ(c.buffering, 3);
    // The number of pieces decides success, not their content: three unreadable pieces still
    // return true, with ticks at 0, while two good numbers below return false.
    ASSERT_TRUE(online::parseNetConfig("x%y%z", c));
    EXPECT_FALSE(c.periodMs);
    EXPECT_EQ(c.ticks, 0);
    EXPECT_FALSE(online::parseNetConfig("500%10", c));
}

}  // namespace
