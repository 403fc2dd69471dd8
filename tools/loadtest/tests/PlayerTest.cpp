#include "tools/loadtest/src/Player.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace loadtest {
namespace {

std::string field(const std::string& body, const std::string& name) {
    const size_t at = body.find(name + "=");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 1;
    return body.substr(start, body.find('&', start) - start);
}

std::string decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

class PlayerFlow : public ::testing::Test {
protected:
    PlayerPlan plan() {
        PlayerPlan p;
        p.identifier = "ABCDEFGHIJKLMNOPQRSTUVWX";
        p.room = 3;
        p.roomChangeChance = 1.0;
        return p;
    }
    void joinUp(Player& player) {
        player.onAnswer(RequestKind::Config, "Config?600%6%2", now, errors);
        player.onAnswer(RequestKind::Auth, "Auth?42|x||0|-1", now, errors);
        player.onAnswer(RequestKind::JoinRoom, "JoinRoom?3@more", now, errors);
    }
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    ErrorCounts errors;
};

TEST_F(PlayerFlow, WalksConfigAuthJoinThenReports) {
    Player player(plan());
    EXPECT_EQ(player.nextRequest().body, "Request=Config");
    player.onAnswer(RequestKind::Config, "Config?600%6%2", now, errors);
    const Request auth = player.nextRequest();
    EXPECT_EQ(auth.kind, RequestKind::Auth);
    EXPECT_EQ(field(auth.body, "Login"), "GHIJKLMNOPQRSTUV");
    EXPECT_EQ(field(auth.body, "Password"), hash128Hex("ABCDEFGH"));
    player.onAnswer(RequestKind::Auth, "Auth?42|x||0|-1", now, errors);
    const Request join = player.nextRequest();
    EXPECT_EQ(field(join.body, "UserID"), "42");
    EXPECT_EQ(field(join.body, "RoomID"), "3");
    player.onAnswer(RequestKind::JoinRoom, "JoinRoom?3@more", now, errors);
    ASSERT_EQ(player.phase(), Player::Phase::Report);
    EXPECT_GE(player.due(), now);
    EXPECT_LT(player.due(), now + std::chrono::milliseconds(600));

    const Request report = player.nextRequest();
    EXPECT_EQ(report.kind, RequestKind::Report);
    EXPECT_EQ(field(report.body, "RoomID"), "3");
    const std::string data = decode(field(report.body, "ONLINEDATA"));
    const size_t a = data.find('%'), b = data.find('%', a + 1);
    ASSERT_NE(b, std::string::npos) << data;
    EXPECT_EQ(data.find('%', b + 1), std::string::npos) << data;
    EXPECT_EQ(std::count(data.begin(), data.begin() + a, '|'), 3) << "nickname|skin|pet|platform";
    const std::string ticks = data.substr(a + 1, b - a - 1);
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), '/'), 5) << "six ticks";
    EXPECT_EQ(ticks.find("&1|*6|"), ticks.find('&')) << "first tick carries teleport and profile";
    EXPECT_EQ(data.substr(b + 1, 7), "lights|") << "room change with chance 1";
    EXPECT_EQ(data.find_first_of("#^?"), std::string::npos);
    EXPECT_EQ(errors.total(), 0u);
}

TEST_F(PlayerFlow, CountsBadAnswersAndKeepsTheBeat) {
    Player player(plan());
    joinUp(player);
    const Clock::time_point first = player.due();
    struct Case {
        std::string_view body;
        uint64_t ErrorCounts::*counter;
    };
    const Case cases[] = {
        {"!not in room", &ErrorCounts::refused},
        {"Auth?42|x|bob|0|-1", &ErrorCounts::framing},  // wrong label
        {"GetRoomDataONLINE?a?b", &ErrorCounts::framing},
        {"GetRoomDataONLINE?x%bob|0|-1|1%", &ErrorCounts::framing},
    };
    int beats = 0;
    for (const Case& c : cases) {
        const uint64_t before = errors.*c.counter;
        player.onAnswer(RequestKind::Report, c.body, first, errors);
        ++beats;
        EXPECT_EQ(errors.*c.counter, before + 1) << c.body;
        EXPECT_EQ(player.due(), first + beats * std::chrono::milliseconds(600)) << c.body;
    }
    const uint64_t total = errors.total();
    player.onAnswer(RequestKind::Report, "GetRoomDataONLINE?^42%bob|0|-1|1%1|0|0|0|0_&", first, errors);
    EXPECT_EQ(errors.total(), total);
}

TEST_F(PlayerFlow, LateAnswersDropMissedBeats) {
    Player player(plan());
    joinUp(player);
    const Clock::time_point first = player.due();
    player.onAnswer(RequestKind::Report, "GetRoomDataONLINE?42%bob|0|-1|1%",
                    first + std::chrono::milliseconds(2000), errors);
    // Beats at +600, +1200 passed while waiting; the next report goes at +1800, late but at once.
    EXPECT_EQ(player.heldBack(), 2u);
    EXPECT_EQ(player.due(), first + std::chrono::milliseconds(1800));
}

TEST_F(PlayerFlow, FailedSetupRetriesLaterAndLoginChecksTheId) {
    PlayerPlan p = plan();
    p.loginOnly = true;
    p.expectedUserId = 41;
    Player player(p);
    player.onFailure(now);
    EXPECT_EQ(player.phase(), Player::Phase::Config);
    EXPECT_EQ(player.due(), now + std::chrono::seconds(1));
    player.onAnswer(RequestKind::Config, "Config?600%6%2", now, errors);
    player.onAnswer(RequestKind::Auth, "!wrong password", now, errors);
    EXPECT_EQ(player.phase(), Player::Phase::Auth);
    EXPECT_EQ(errors.refused, 1u);
    player.onAnswer(RequestKind::Auth, "Auth?42|x|bob|0|-1", now, errors);
    EXPECT_EQ(player.phase(), Player::Phase::Done);
    EXPECT_EQ(errors.mismatch, 1u);
}

TEST_F(PlayerFlow, ALabelledJoinRefusalIsRetried) {
    Player player(plan());
    player.onAnswer(RequestKind::Config, "Config?600%6%2", now, errors);
    player.onAnswer(RequestKind::Auth, "Auth?42|x|bob|0|-1", now, errors);
    ASSERT_EQ(player.phase(), Player::Phase::Join);
    player.onAnswer(RequestKind::JoinRoom, "JoinRoom?!Room is full", now, errors);
    EXPECT_EQ(player.phase(), Player::Phase::Join);
    EXPECT_EQ(errors.refused, 1u);
    EXPECT_EQ(player.due(), now + std::chrono::seconds(1));
    player.onAnswer(RequestKind::JoinRoom, "JoinRoom?3", now, errors);
    EXPECT_EQ(player.phase(), Player::Phase::Report);
}

}  // namespace
}  // namespace loadtest
