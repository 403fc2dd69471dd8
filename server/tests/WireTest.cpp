/*
 * Feeds text reports to the wire parser and checks which are accepted, what the parsed result
 * holds, and how the small checks for logins, passwords, user ids and room keys answer. A report
 * has three parts split by '%': a profile, ticks joined by '/', and state changes joined by '&'.
 * One table covers acceptance alone; the tests after it look at the order of changes, the cleaned
 * text, the pose size and the tick limit.
 */
#include "server/core/Wire.h"

#include <gtest/gtest.h>

namespace server::wire {
namespace {

// One tick: five pose numbers, then "_&" and the actions, here 2|3 and 4|80 100 with '*' between
// them. The '*' must split them, because action 2 takes a single number and "3*4|80 100" would be
// refused.
const std::string kTick = "37|12345|-250|6789|9000_&2|3*4|80 100";

struct ReportCase {
    const char* name;
    // A std::string rather than a char pointer, so that cases can be put together from kTick.
    std::string text;
    bool accepted;
};

// The plain tests below can share this name because the parameterised ones register under
// "Cases/ReportParse", which makes them a separate suite.
class ReportParse : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportParse, AcceptsOnlyWellFormedReports) {
    std::string why;
    // 30 is the tick limit, well above what the table's reports carry, so no case here fails for
    // its length.
    auto report = parseReport(GetParam().text, 30, why);
    EXPECT_EQ(report.has_value(), GetParam().accepted) << why;
    if (!GetParam().accepted) {
        // A refusal has to explain itself: the parser must fill the reason whenever it returns
        // nothing.
        EXPECT_FALSE(why.empty());
    }
}

// The failing cases are close copies of accepted ones with one thing wrong, so each points at one
// rule. For instance skin 32767 passes and 32768 fails, and "\xc0\xa3" is a two-byte spelling of
// '#', the character that recordSeparatorInNick refuses in plain form. The names become test
// names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportParse,
    testing::Values(ReportCase{"full", "bob|3|-1|1%" + kTick + "/38|1|2|3|4_&%door|open&light|on", true},
                    ReportCase{"noTicksNoChanges", "bob|3|-1|1%%", true},
                    ReportCase{"fullRotationAndVelocity", "bob|3|-1|1%5|1|2|3|4|5|6_1|2|3|4|5|6&%", true},
                    ReportCase{"profileChangeAction", "bob|3|-1|1%5|1|2|3|4_&6|bob 4 -1 1%", true},
                    ReportCase{"recordSeparatorInNick", "bo#b|3|-1|1%" + kTick + "%", false},
                    ReportCase{"stateSeparatorInTicks", "bob|3|-1|1%5|1|2|3|4_&2|3^evil%", false},
                    ReportCase{"labelSeparatorInChanges", "bob|3|-1|1%%door|op?en", false},
                    ReportCase{"extraPercentPiece", "bob|3|-1|1%" + kTick + "%%2%x|y", false},
                    ReportCase{"twoPieces", "bob|3|-1|1%" + kTick, false},
                    ReportCase{"profileShort", "bob|3|-1%%", false},
                    ReportCase{"emptyNickname", "|3|-1|1%%", false},
                    ReportCase{"nicknameOfInvisiblesOnly", "\u200B\uFEFF|3|-1|1%%", false},
                    ReportCase{"profileChangeEmptyNickname", "bob|3|-1|1%5|1|2|3|4_&6| 4 -1 1%", false},
                    // The game refuses a log-in answer whose nickname holds one of these.
                    ReportCase{"bangInNickname", "bo!b|3|-1|1%%", false},
                    ReportCase{"atInNickname", "bo@b|3|-1|1%%", false},
                    ReportCase{"starInNickname", "bo*b|3|-1|1%%", false},
                    ReportCase{"profileChangeBangInNickname", "bob|3|-1|1%5|1|2|3|4_&6|bo!b 4 -1 1%", false},
                    ReportCase{"skinNotNumber", "bob|x|-1|1%%", false},
                    ReportCase{"tickWithoutAmp", "bob|3|-1|1%5|1|2|3|4_%", false},
                    ReportCase{"tickWrongPoseCount", "bob|3|-1|1%5|1|2|3_&%", false},
                    ReportCase{"tickNumberNotInt", "bob|3|-1|1%5|1|2|3|4.5_&%", false},
                    ReportCase{"tickOverflow", "bob|3|-1|1%5|1|2|3|99999999999_&%", false},
                    ReportCase{"actionWithoutBar", "bob|3|-1|1%5|1|2|3|4_&7%", false},
                    ReportCase{"changeWithoutValue", "bob|3|-1|1%%door", false},
                    ReportCase{"changeEmptyName", "bob|3|-1|1%%|open", false},
                    ReportCase{"utf8Nickname", "J\xc3\xbcrgen|3|-1|1%%", true},
                    ReportCase{"brokenUtf8", "J\xc3|3|-1|1%%", false},
                    ReportCase{"overlongUtf8", "\xc0\xa3|3|-1|1%%", false},
                    ReportCase{"controlCharacter", std::string("bob|3|-1|1%%door|o\npen"), false},
                    // Numbers clients read as 16 bits.
                    ReportCase{"skinAtTheTop", "bob|32767|-1|1%%", true},
                    ReportCase{"skinPastTheTop", "bob|32768|-1|1%%", false},
                    ReportCase{"petPastTheTop", "bob|3|40000|1%%", false},
                    ReportCase{"emoteInRange", "bob|3|-1|1%5|1|2|3|4_&2|-32768%", true},
                    ReportCase{"emotePastTheTop", "bob|3|-1|1%5|1|2|3|4_&2|32768%", false},
                    ReportCase{"emoteNotNumber", "bob|3|-1|1%5|1|2|3|4_&2|wave%", false},
                    ReportCase{"healthPastTheTop", "bob|3|-1|1%5|1|2|3|4_&4|80 32768%", false},
                    ReportCase{"healthOnePiece", "bob|3|-1|1%5|1|2|3|4_&4|80%", false},
                    ReportCase{"healthThreePieces", "bob|3|-1|1%5|1|2|3|4_&4|80 100 3%", false},
                    ReportCase{"profileChangeSkinPastTheTop", "bob|3|-1|1%5|1|2|3|4_&6|bob 32768 -1 1%",
                               false},
                    ReportCase{"profileChangeShort", "bob|3|-1|1%5|1|2|3|4_&6|bob 4 -1%", false},
                    ReportCase{"otherActionFreeText", "bob|3|-1|1%5|1|2|3|4_&9|any text%", true},
                    ReportCase{"mixedPoseFormats", "bob|3|-1|1%5|1|2|3|4_&/6|1|2|3|4|5|6_&%", false}),
    [](const auto& info) { return info.param.name; });

TEST(ReportParse, KeepsChangesInOrderAndTheProfileText) {
    std::string why;
    // Empty ticks are allowed, and the name "a" comes twice on purpose.
    auto r = parseReport("amy|2|5|1%%a|1&b|2&a|3", 30, why);
    ASSERT_TRUE(r) << why;
    EXPECT_EQ(r->profile.nickname, "amy");
    EXPECT_EQ(r->profile.skin, 2);
    EXPECT_EQ(r->profile.pet, 5);
    // The profile's text is kept as one string next to its parsed fields.
    EXPECT_EQ(r->profile.text, "amy|2|5|1");
    ASSERT_EQ(r->changes.size(), 3u);
    // The second "a" is kept as a third entry: changes are neither merged nor sorted by name, so
    // applying them in order leaves "a" at 3.
    EXPECT_EQ(r->changes[2], (StatePair{"a", "3"}));
}

TEST(ReportParse, NicknamesAndRelayedTextLoseBidiControlsAndZeroWidthCharacters) {
    // Each entry holds a label for failures, the nickname as sent and the nickname as it must come
    // out.
    const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
        {"right-to-left override", "a\u202Eb", "ab"},
        {"isolates and marks", "\u2066a\u2069\u200Fb\u200E\u061C", "ab"},
        {"zero-width space, joiners, word joiner, BOM", "\u200Ba\u200C\u200Db\u2060\uFEFF", "ab"},
        {"Hangul fillers and Mongolian vowel separator", "\u3164a\u115F\u1160\u180E", "a"},
        {"other letters stay", "J\u00FCrgen\u4E2D", "J\u00FCrgen\u4E2D"},
    };
    for (const auto& [what, nick, expected] : cases) {
        std::string why;
        // The same nickname goes in at three places: the profile, the text of a profile change
        // (action 6) and the value of a state change. Cleaning just the profile would fail the
        // later checks.
        auto report = parseReport(nick + "|3|-1|1%1|0|0|0|0_&6|" + nick + " 3 -1 1%sign|" + nick, 30, why);
        ASSERT_TRUE(report) << what << ": " << why;
        EXPECT_EQ(report->profile.nickname, expected) << what;
        // The kept text must be rebuilt from the cleaned name, not copied from the input.
        EXPECT_EQ(report->profile.text, expected + "|3|-1|1") << what;
        EXPECT_EQ(report->ticks, "1|0|0|0|0_&6|" + expected + " 3 -1 1") << what;  // a profile change
        EXPECT_EQ(report->changes.at(0).second, expected) << what;
    }
}

TEST(ReportParse, TellsThePoseFormat) {
    std::string why;
    // With no ticks there is no pose to measure, so the size is 0.
    EXPECT_EQ(parseReport("bob|3|-1|1%%", 30, why)->poseSize, 0u);
    EXPECT_EQ(parseReport("bob|3|-1|1%" + kTick + "/" + kTick + "%", 30, why)->poseSize, 5u);
    // Seven numbers before the '_' select the longer format. The table's mixedPoseFormats case
    // shows that one report may not use both.
    EXPECT_EQ(parseReport("bob|3|-1|1%5|1|2|3|4|5|6_&%", 30, why)->poseSize, 7u);
}

TEST(ReportParse, RefusesMoreTicksThanTheLimit) {
    // One tick plus three appended makes four, which just meets the limit of 4. The second call
    // adds a fifth and must be refused whole, not cut short.
    std::string ticks = kTick;
    for (int i = 0; i < 3; ++i) ticks += "/" + kTick;
    std::string why;
    EXPECT_TRUE(parseReport("bob|3|-1|1%" + ticks + "%", 4, why));
    EXPECT_FALSE(parseReport("bob|3|-1|1%" + ticks + "/" + kTick + "%", 4, why));
}

TEST(FieldChecks, AcceptOnlyWhatTheGameSends) {
    EXPECT_TRUE(validLogin("ABCDEFGH12345678"));
    EXPECT_FALSE(validLogin("abc"));
    EXPECT_FALSE(validLogin("ABCD|EFGH"));
    // Too long by length alone, since its characters are all plain letters.
    EXPECT_FALSE(validLogin(std::string(65, 'A')));
    EXPECT_TRUE(validPassword("0123456789abcdefABCDEF0123456789"));
    // It has the right 32 characters, but the last one, 'g', is not a hex digit.
    EXPECT_FALSE(validPassword("0123456789abcdef0123456789abcdeg"));
    EXPECT_FALSE(validPassword("0123"));
    // Ids run from 1 to 2147483647, the top of a signed 32-bit integer. Signs and trailing spaces
    // are refused, even where a lenient number parser would take them.
    EXPECT_EQ(parseUserId("42"), 42);
    EXPECT_FALSE(parseUserId("0"));
    EXPECT_FALSE(parseUserId("-4"));
    EXPECT_FALSE(parseUserId("+4"));
    EXPECT_FALSE(parseUserId("2147483648"));
    EXPECT_FALSE(parseUserId("4 "));
    EXPECT_TRUE(validRoomKey("3"));
    EXPECT_TRUE(validRoomKey("3.city"));
    EXPECT_FALSE(validRoomKey(""));
    // '&' separates fields elsewhere in the protocol, so a key may not contain it.
    EXPECT_FALSE(validRoomKey("3&4"));
}

}  // namespace
}  // namespace server::wire
