/*
 * Checks the online session: what it reports about the local player, and how it turns the server's
 * answers into remote cars and room state. No network is involved. RecordingServer notes what the
 * session asks for, and the test plays the server by calling ConnectedResult, JoinRoomResult and
 * UpdateFromServer itself. Reporting starts only after JoinRoomResult and needs a local player in
 * the scene. The last tests cover the button, the room parameters and the list of rooms on their
 * own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Random.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/IServer.h"
#include "game/online/MPButton.h"
#include "game/online/MPPlayer.h"
#include "game/online/OnlineDisplayer.h"
#include "game/online/PlayerGameObject.h"
#include "game/online/RoomStateManager.h"
#include "game/online/RoomsOnline.h"
#include "tests/online/RemoteTemplate.h"
#include "tests/support/Harness.h"

namespace {

using engine::GameObject;

// Records what the session asks of the server; answers are handed to the session by the test.
class RecordingServer : public engine::Component, public IServer {
public:
    // Tests switch this off to act out a server that stopped answering while the session still
    // considers itself online.
    bool connected = true;
    std::vector<std::string> joins;  // room names
    std::vector<std::string> reports;
    int leaves = 0;

    std::string room;

    bool IsConnected() const override { return connected; }
    // The room is taken over at once and no answer follows; a test that needs the join to complete
    // calls JoinRoomResult on the session.
    void JoinRoom(std::string_view, std::string_view roomName) override {
        joins.emplace_back(roomName);
        room = roomName;
    }
    void LeaveRoom() override { ++leaves; }
    void SetUserData(std::string_view newData) override { reports.emplace_back(newData); }
    const std::string& CurrentRoom() const override { return room; }
};

// Empty pieces are kept, so "a%b%" gives three pieces with an empty last one. Tests rely on this
// to check for an empty list of room changes.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    online::forEachPiece(s, sep, [&](std::string_view p) { out.emplace_back(p); });
    return out;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.addScene(8, "FreeMap", [](engine::World&) {});
        h->loadSceneNow(8);
        // The session recognises its own record in an answer by this nickname, so it is stored
        // before the session exists.
        engine::Prefs::setString("MyNick", "selfie");
        auto* go = GameObject::create("Online");
        server = go->addComponent<RecordingServer>();
        session = go->addComponent<CoolMultiplayerManager>();
        // The template and the room parameters are filled in before the first frame runs, so the
        // components find them when they start.
        session->_playerPrefab = testing_support::remotePlayerTemplate(6);
        rooms = go->addComponent<RoomStateManager>();
        rooms->roomParams.push_back({"door", "closed", {}});
        rooms->roomParams.push_back({"light", "red", {}});
        h.frames(1);
    }

    // The heading is in degrees about the vertical axis. Tests run a couple of frames after this
    // call before they read the player through the session.
    PlayerGameObject* addLocalPlayer(engine::Vec3 pos = {}, float heading = 0) {
        auto* car = GameObject::create("Car");
        car->transform().setPosition(pos);
        car->transform().setRotation(engine::Transform::fromEuler({0, heading, 0}));
        return car->addComponent<PlayerGameObject>();
    }

    std::vector<std::string> remoteNicknames() {
        std::vector<std::string> out;
        for (auto& p : session->roomPlayers)
            if (p) out.push_back(p->Nickname);
        return out;
    }
    // Counts objects in the scene rather than entries in roomPlayers, so a car left behind after
    // its entry was dropped is noticed.
    size_t liveRemoteObjects() { return h->findObjectsOfType<MPPlayer>().size(); }

    testing_support::Harness h;
    RecordingServer* server = nullptr;
    CoolMultiplayerManager* session = nullptr;
    RoomStateManager* rooms = nullptr;
};

TEST_F(SessionTest, NetworkConfigurationIsClampedAndLogged) {
    struct Case {
        const char* answer;
        float delay;
        int ticks, buffering;
        int clamps;
    };
    // An answer holds the period in milliseconds, the ticks per report and the buffering. The
    // ranges are 0.05 to 20 seconds, 1 to 30 and 1 to 5: "10%0%9" misses all three and becomes
    // 0.05, 1 and 5, with one log line per correction.
    const Case cases[] = {
        {"500%10%3", 0.5f, 10, 3, 0},
        {"10%0%9", 0.05f, 1, 5, 3},
        {"99999%31%0", 20.f, 30, 1, 3},
        {"x%y%z", 2.f, 1, 1, 2},  // the period keeps its value; unreadable counts become 0, then 1
    };
    for (const Case& c : cases) {
        // Puts the statics back to their defaults. The last row needs this: its unreadable period
        // must leave the default of 2 seconds, not the 20 of the row before.
        engine::StaticRegistry::resetAll();
        engine::Log::startCapture();
        CoolMultiplayerManager::Setup(c.answer);
        EXPECT_FLOAT_EQ(CoolMultiplayerManager::ReportingDelay, c.delay) << c.answer;
        EXPECT_EQ(CoolMultiplayerManager::TransformTicks, c.ticks) << c.answer;
        EXPECT_EQ(CoolMultiplayerManager::BufferingMult, c.buffering) << c.answer;
        EXPECT_EQ(engine::Log::count("Clamp "), static_cast<size_t>(c.clamps)) << c.answer;
        EXPECT_TRUE(h.logged(std::string("Net config: ") + c.answer));
    }
    // Two parts instead of three: the whole text is refused, so the readable 500 must not turn the
    // period into 0.5.
    CoolMultiplayerManager::Setup("500%10");
    EXPECT_TRUE(h.logged("Cannot setup from str:500%10"));
    EXPECT_FLOAT_EQ(CoolMultiplayerManager::ReportingDelay, 2.f);
}

TEST_F(SessionTest, TickStringCarriesPoseAndActionsInOrder) {
    PlayerGameObject* self = addLocalPlayer({123.456f, -2.5f, 67.891f}, 90.f);
    h.frames(2);
    // The tick takes the counter as its first field, so a fixed value makes the text predictable.
    session->selfTickCounter = 37;
    self->Health = 80;
    self->healthChanged = true;
    const std::string tick = session->GenerateSingleTickData();
    // Coordinates are sent in hundredths and cut towards zero: 123.456 becomes 12345, where
    // rounding would give 12346.
    const auto head = split(tick, '&')[0];
    // The heading goes through a quaternion and back, so it may read 89.99 rather than 90.
    EXPECT_TRUE(head == "37|12345|-250|6789|9000_" || head == "37|12345|-250|6789|8999_") << tick;
    EXPECT_EQ(split(tick, '&')[1], "4|80 100");  // one action: no "*"
    // Flags are taken once: the next tick has no actions and ends with "&".
    EXPECT_EQ(session->GenerateSingleTickData().back(), '&');

    self->SetRestored();
    self->SetProfileChanged();
    const std::string all = split(session->GenerateSingleTickData(), '&')[1];
    // Several actions are joined by '*', each with its code before a '|'. The profile uses spaces
    // in place of its usual '|', which would otherwise clash with the mark after the code.
    EXPECT_EQ(all, "5|*1|*6|selfie 0 -1 1");
}

TEST_F(SessionTest, TransformTextFollowsTheSyncFlags) {
    // The values probe the conversion: -1.005 is cut to -100 and not lowered to -101, and 1e9
    // times 100 does not fit in 32 bits.
    PlayerGameObject* self = addLocalPlayer({-1.005f, 0.5f, 1e9f}, 0);
    // A heading just below 360 must stay below 36000 in hundredths. The two other angles show up
    // only once full rotation is switched on.
    self->transform().setRotation(engine::Transform::fromEuler({10, 359.996f, 20}));
    h.frames(2);
    // Without a rigid body the velocity text is empty even with velocity sync on.
    session->RigidBodyVelocitySync = true;
    const std::string plain = self->GetTransformData();
    const auto p = split(split(plain, '_')[0], '|');
    ASSERT_EQ(p.size(), 4u) << plain;
    EXPECT_EQ(p[0], "-100");
    EXPECT_EQ(p[1], "50");
    EXPECT_EQ(p[2], "2147483647");  // saturated, and refused by every reader as out of range
    EXPECT_EQ(plain.back(), '_');
    // Three angles replace the single heading, so the text grows from four fields to six.
    session->FullRotationSync = true;
    const auto full = split(split(self->GetTransformData(), '_')[0], '|');
    ASSERT_EQ(full.size(), 6u);
    for (size_t i = 3; i < 6; ++i) {
        const int a = std::stoi(full[i]);
        EXPECT_GE(a, 0) << i;
        EXPECT_LT(a, 36000) << i;
    }
    online::TickData t;
    std::string err;
    // The writer saturates a coordinate that is too large and the reader refuses it, so a car that
    // flew off is not drawn at a false position. The same text with a normal position parses
    // below.
    EXPECT_EQ(online::parseTick("1|" + self->GetTransformData() + "&", true, t, err),
              online::TickResult::Bad);
    self->transform().setPosition({3, 4, 5});
    ASSERT_EQ(online::parseTick("1|" + self->GetTransformData() + "&", true, t, err), online::TickResult::Ok)
        << err;
    EXPECT_EQ(t.position, (std::array<int32_t, 3>{300, 400, 500}));
}

TEST_F(SessionTest, ReportsTicksEveryPeriodInRealTime) {
    addLocalPlayer({1, 2, 3});
    h.frames(2);
    session->JoinRoomResult();
    ASSERT_TRUE(session->IsOnline());
    // Real-time waits go on while the game is paused.
    engine::Time::setTimeScale(0);
    h.seconds(2.1);
    ASSERT_EQ(server->reports.size(), 1u);
    const auto pieces = split(server->reports[0], '%');
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], "selfie|0|-1|1");
    const auto ticks = split(pieces[1], '/');
    // With the default period of 2 seconds and 12 ticks per report, a tick is taken every 1/6
    // second. The first comes at the join and the twelfth at about 1.83 seconds, so one report is
    // out by 2.1.
    EXPECT_EQ(ticks.size(), 12u);
    EXPECT_EQ(ticks.front().substr(0, 2), "1|");
    EXPECT_EQ(ticks.back().substr(0, 3), "12|");
    EXPECT_EQ(pieces[2], "");
    h.seconds(4.0);
    // Reports leave with ticks 12, 24 and 36, at about 1.83, 3.83 and 5.83 seconds. Tick 37
    // already belongs to the fourth report.
    EXPECT_EQ(server->reports.size(), 3u);
    EXPECT_EQ(session->selfTickCounter, 37);  // one tick every 1/6 s from the join, 0 s to 6 s
}

TEST_F(SessionTest, OneTickPerReportSendsEveryTick) {
    addLocalPlayer();
    h.frames(2);
    // Applied before the join answer, so reporting starts with the new period and one tick per
    // report.
    CoolMultiplayerManager::Setup("600%1%2");
    session->JoinRoomResult();
    h.seconds(1.9);
    EXPECT_EQ(server->reports.size(), 4u);  // at 0, 0.6, 1.2 and 1.8 s
    for (const auto& r : server->reports) EXPECT_EQ(split(split(r, '%')[1], '/').size(), 1u) << r;
}

TEST_F(SessionTest, NoLocalPlayerMakesNoTicks) {
    session->JoinRoomResult();
    h.seconds(3);
    EXPECT_TRUE(server->reports.empty());
    // The counter must not run on without a player; the first tick sent later has to be number 1.
    EXPECT_EQ(session->selfTickCounter, 0);
    addLocalPlayer();
    // One report and no more: the three seconds without a player are not made up for.
    h.seconds(2.1);
    EXPECT_EQ(server->reports.size(), 1u);
}

TEST_F(SessionTest, RoomChangesTravelInTheReport) {
    addLocalPlayer();
    h.frames(2);
    session->JoinRoomResult();
    rooms->SetParamLocally("door", "open");
    // Both values travel, in the order they were set, although the second replaces the first.
    // Other players thus see the step in between.
    rooms->SetParamLocally("door", "ajar");
    rooms->SetParamLocally("light", "red");  // its current value: nothing
    h.seconds(2.1);
    ASSERT_EQ(server->reports.size(), 1u);
    EXPECT_EQ(split(server->reports[0], '%')[2], "door|open&door|ajar");
    // Until a room state shows them (the report may have been held back or lost) they go out again.
    session->UpdateFromServer("light|red^7%bob|3|-1|2%");
    // The clock stands 0.1 seconds past a whole period, so steps of 2 seconds contain exactly one
    // report each.
    h.seconds(2.0);
    ASSERT_EQ(server->reports.size(), 2u);
    EXPECT_EQ(split(server->reports[1], '%')[2], "door|open&door|ajar");
    // The newest change shown: both are merged.
    session->UpdateFromServer("door|ajar&light|red^7%bob|3|-1|2%");
    h.seconds(2.0);
    ASSERT_EQ(server->reports.size(), 3u);
    EXPECT_EQ(split(server->reports[2], '%')[2], "");

    // A change the server never shows is dropped after a few reports, with a log line.
    rooms->SetParamLocally("light", "blue");
    // Five periods: the change goes out in reports 3 to 6, counted from 0, and is gone from report
    // 7.
    h.seconds(2.0 * 5);
    ASSERT_EQ(server->reports.size(), 8u);
    for (size_t i = 3; i < 7; ++i) EXPECT_EQ(split(server->reports[i], '%')[2], "light|blue") << i;
    EXPECT_EQ(split(server->reports[7], '%')[2], "");
    EXPECT_TRUE(h.loggedError("Room change light|blue not confirmed by the server; dropped"));
}

TEST_F(SessionTest, RemotePlayersFollowTheAnswersByNickname) {
    session->JoinRoomResult();
    // Room state stands before the '^' and player records after it, joined by '#'. A record is the
    // user ID, the profile and the ticks, split by '%'. The "selfie" record is the local player
    // and gets no car.
    session->UpdateFromServer("door|closed^1%selfie|0|-1|1%#7%bob|3|-1|2%1|1000|0|2000|9000_&#8%ann|1|0|1%");
    EXPECT_EQ(remoteNicknames(), (std::vector<std::string>{"bob", "ann"}));
    MPPlayer* bob = session->roomPlayers[0].get();
    EXPECT_EQ(bob->ID, 7);
    EXPECT_EQ(bob->lastSkinID, 3);
    // The first tick places the car at once: 1000 and 2000 hundredths are 10 and 20.
    EXPECT_NEAR(bob->drawnPosition().x, 10.f, 1e-4);
    EXPECT_NEAR(bob->drawnPosition().z, 20.f, 1e-4);

    // Bob moves; ann leaves and is removed at once.
    session->UpdateFromServer("7%bob|3|-1|2%2|1500|0|2000|9000_&/3|1600|0|2000|9000_&");
    h.frames(1);
    EXPECT_EQ(remoteNicknames(), (std::vector<std::string>{"bob"}));
    // The same object has to survive. Players are matched by nickname, and rebuilding bob on each
    // answer would throw away his motion.
    EXPECT_EQ(session->roomPlayers[0].get(), bob);
    // New ticks are played back over time, so the car needs game time to reach the last one, 1600
    // hundredths or 16.
    h.seconds(1.0);  // played back over the sender's tick intervals
    EXPECT_NEAR(bob->drawnPosition().x, 16.f, 1e-4);
    EXPECT_EQ(bob->samplesLoaded, 2);
    EXPECT_EQ(liveRemoteObjects(), 1u);
    EXPECT_TRUE(h.logged("deleted player with name:ann"));

    // Ann comes back as a new player; a second "bob" record makes a second player.
    session->UpdateFromServer("7%bob|3|-1|2%#8%ann|1|0|1%#9%bob|5|-1|2%");
    h.frames(1);
    EXPECT_EQ(remoteNicknames(), (std::vector<std::string>{"bob", "ann", "bob"}));
    EXPECT_EQ(session->roomPlayers[0].get(), bob);
    EXPECT_EQ(liveRemoteObjects(), 3u);

    // An empty answer means an empty room and removes everybody, unlike the unreadable records in
    // the next test.
    session->UpdateFromServer("");
    h.frames(1);
    EXPECT_TRUE(session->roomPlayers.empty());
    EXPECT_EQ(liveRemoteObjects(), 0u);
    EXPECT_TRUE(h.logged("No players"));
}

TEST_F(SessionTest, BadInputNeverMakesPlayersOrHalfAState) {
    session->JoinRoomResult();
    session->UpdateFromServer("7%bob|3|-1|2%1|0|0|0|0_&");
    ASSERT_EQ(remoteNicknames(), (std::vector<std::string>{"bob"}));
    MPPlayer* bob = session->roomPlayers[0].get();
    const engine::Vec3 before = bob->drawnPosition();

    struct Case {
        const char* name;
        const char* answer;
    };
    // The rows keep bob's record intact beside the broken part, so he must come through as the
    // same object. In the last row "light" has no '|', so "door|open" before it must not be
    // applied either.
    const Case cases[] = {
        {"empty nickname", "7%bob|3|-1|2%#8%|1|0|1%1|0|0|0|0_&"},
        {"unreadable record", "7%bob|3|-1|2%#8%eve|x|0|1%"},
        {"two pieces", "7%bob|3|-1|2%#8%eve|1|0|1"},
        {"bad user id", "7%bob|3|-1|2%#-8%eve|1|0|1%"},
        {"half-read state", "door|open&light^7%bob|3|-1|2%"},
    };
    for (const Case& c : cases) {
        session->UpdateFromServer(c.answer);
        h.frames(1);
        EXPECT_EQ(remoteNicknames(), (std::vector<std::string>{"bob"})) << c.name;
        EXPECT_EQ(session->roomPlayers[0].get(), bob) << c.name;
    }
    EXPECT_EQ(rooms->find("door")->Data, "closed");
    EXPECT_EQ(rooms->find("light")->Data, "red");
    EXPECT_TRUE(h.loggedError("Room state ignored"));

    // A record that cannot be read keeps its player rather than removing it.
    session->UpdateFromServer("7%bob|zz|-1|2%");
    h.frames(1);
    EXPECT_EQ(session->roomPlayers[0].get(), bob);
    EXPECT_EQ(liveRemoteObjects(), 1u);

    // Out-of-range ticks are skipped and logged; the good tick of the same record is taken.
    session->UpdateFromServer("7%bob|3|-1|2%5|999999999|0|0|0_&/6|700|0|0|0_&/7|1|2|3|x_&");
    // Tick 5 is out of range and tick 7 has an unreadable heading. Only tick 6 counts, and the
    // refused 7 must not move lastTickID forward.
    EXPECT_EQ(bob->samplesLoaded, 1);
    EXPECT_EQ(bob->lastTickID, 6);
    // Time for the playback to reach the one good tick, 700 hundredths or 7.
    h.seconds(2.0);
    EXPECT_NEAR(bob->drawnPosition().x, 7.f, 1e-4);
    EXPECT_NE(bob->drawnPosition(), before);
    EXPECT_TRUE(h.loggedError("Skipped a tick of bob"));
}

// The player's own record never becomes a remote car: not by its nickname, and not by the account's ID
// when the record still carries a name from before a rename.
TEST_F(SessionTest, TheOwnRecordIsKnownByNicknameAndByAccount) {
    // Gives the session its account ID, which the first row matches although the nickname in it is
    // an old one.
    session->ConnectedResult(5);
    session->JoinRoomResult();
    struct Case {
        const char* record;
        std::vector<std::string> remotes;
    };
    // The rows match by ID alone, by nickname alone, and by neither; the last one shows that a
    // stranger still gets a car.
    const Case cases[] = {
        {"5%oldname|0|-1|1%1|0|0|0|0_&", {}},
        {"9%selfie|0|-1|1%1|0|0|0|0_&", {}},
        {"9%bob|0|-1|1%1|0|0|0|0_&", {"bob"}},
    };
    for (const Case& c : cases) {
        // Ann comes first in each answer as a control: an empty list would mean that the answer
        // was refused, not that the own record was skipped.
        session->UpdateFromServer(std::string("1%ann|1|0|1%#") + c.record);
        h.frames(1);
        std::vector<std::string> expected{"ann"};
        expected.insert(expected.end(), c.remotes.begin(), c.remotes.end());
        EXPECT_EQ(remoteNicknames(), expected) << c.record;
        EXPECT_EQ(liveRemoteObjects(), expected.size()) << c.record;
    }
}

TEST_F(SessionTest, MangledAnswersKeepTheRemotePlayersConsistent) {
    session->JoinRoomResult();
    const std::string good =
        "door|open&light|red^1%selfie|0|-1|1%1|0|0|0|0_&#7%bob|3|-1|2%1|1000|0|2000|9000_&2|3/"
        "2|1100|0|2000|9000_1|2|3|4|5|6&1|#8%ann|1|0|1%5|-300|100|700|18000_&";
    // Separators, digits and a few letters keep the damaged answers close to the real format, so
    // they get past the first checks and reach the deeper parsing.
    const char alphabet[] = "|%#^&/_*-0123456789xa ";
    // A fixed seed repeats the same edits on each run, so a failing answer can be reproduced.
    engine::Random rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string answer = good;
        const int edits = rng.range(1, 6);
        // An erase can empty the text, and indexing into it would then be invalid, so the edits
        // stop there.
        for (int e = 0; e < edits && !answer.empty(); ++e) {
            const size_t at = static_cast<size_t>(rng.range(0, static_cast<int>(answer.size())));
            switch (rng.range(0, 3)) {
                case 0:
                    // Relies on range() leaving out its upper bound: sizeof counts the closing
                    // zero of the array, and the minus one keeps it from being picked.
                    answer[at] = alphabet[rng.range(0, static_cast<int>(sizeof alphabet) - 1)];
                    break;
                case 1:
                    // A count that reaches past the end is cut by the string itself, so it needs
                    // no check here.
                    answer.erase(at, static_cast<size_t>(rng.range(1, 8)));
                    break;
                default:
                    answer.insert(at, 1, alphabet[rng.range(0, static_cast<int>(sizeof alphabet) - 1)]);
            }
        }
        session->UpdateFromServer(answer);
        h.frames(1);
        for (const auto& p : session->roomPlayers) {
            ASSERT_TRUE(p) << answer;
            EXPECT_FALSE(p->Nickname.empty()) << answer;
            EXPECT_NE(p->Nickname, "selfie") << answer;
            const engine::Vec3 pos = p->drawnPosition();
            // A NaN coordinate fails this too, since a comparison with NaN is false.
            EXPECT_LE(std::abs(pos.x) + std::abs(pos.y) + std::abs(pos.z), 3e6f) << answer;
        }
        // The list and the scene must agree after each frame; a difference means a leaked car or
        // an entry without one.
        ASSERT_EQ(liveRemoteObjects(), session->roomPlayers.size()) << answer;
    }
}

TEST_F(SessionTest, RoomStateFromTheServerRaisesEachChangeOnce) {
    session->JoinRoomResult();
    int raised = 0;
    rooms->find("door")->OnChange.addListener([&](std::string v) {
        ++raised;
        EXPECT_EQ(v, "open");
    });
    session->UpdateFromServer("door|open&light|green^7%bob|3|-1|2%");
    EXPECT_EQ(rooms->find("door")->Data, "open");
    EXPECT_EQ(rooms->find("light")->Data, "green");
    EXPECT_TRUE(h.logged("door SERVERchange from:closed  to:open"));
    // The same state again must not raise OnChange; the server repeats the whole room state, so
    // listeners would otherwise fire on each answer.
    session->UpdateFromServer("door|open&light|green^7%bob|3|-1|2%");
    EXPECT_EQ(raised, 1);
    // A state without "^" leaves the room alone.
    session->UpdateFromServer("7%bob|3|-1|2%");
    EXPECT_EQ(rooms->find("light")->Data, "green");
}

TEST_F(SessionTest, LogInJoinsTheSceneRoomAndRespawnRejoinsOnSceneChange) {
    session->ConnectedResult(42);
    EXPECT_EQ(session->userID, "42");
    // The room comes from the scene: scene 8 gives room 9. The log-in alone triggers the join,
    // with no further call.
    ASSERT_EQ(server->joins, (std::vector<std::string>{"9"}));
    EXPECT_EQ(CoolMultiplayerManager::WorldManager::GetMPRoomID(), 9);

    PlayerGameObject* self = addLocalPlayer();
    h.frames(2);
    session->PlayerRespawned(4);
    EXPECT_EQ(engine::Prefs::getInt("PlayerSkin", 0), 4);
    EXPECT_TRUE(self->teleported);
    EXPECT_TRUE(self->porfileChanged);
    EXPECT_EQ(server->joins.size(), 2u);  // lastScene was 0, the scene is 8
    EXPECT_EQ(session->lastScene, 8);
    // The scene is now the remembered one, so a second respawn keeps the room.
    session->PlayerRespawned(4);
    EXPECT_EQ(server->joins.size(), 2u);

    // Offline or not logged in: the respawn changes nothing.
    server->connected = false;
    // Cleared by hand, because the earlier respawn left it set and the check below would fail
    // without saying anything about this one.
    self->teleported = false;
    session->PlayerRespawned(2);
    EXPECT_FALSE(self->teleported);
}

TEST_F(SessionTest, OfflineStopsReportingAndTheButtonShowsIt) {
    auto* btnGo = GameObject::create("MPButton");
    auto* light = btnGo->addComponent<engine::Image>();
    auto* button = btnGo->addComponent<MPButton>();
    button->inicatorImg = light;
    h.frames(1);
    EXPECT_EQ(light->color, (engine::Color{1, 0, 0, 1}));
    addLocalPlayer();
    h.frames(2);
    session->JoinRoomResult();
    EXPECT_EQ(light->color, (engine::Color{0, 1, 0, 1}));

    // A server that stops answering turns the light red while the session is still online.
    server->connected = false;
    h.frames(1);
    EXPECT_EQ(light->color, (engine::Color{1, 0, 0, 1}));
    server->connected = true;
    h.frames(1);
    EXPECT_EQ(light->color, (engine::Color{0, 1, 0, 1}));

    session->UpdateFromServer("7%bob|3|-1|2%");
    EXPECT_EQ(liveRemoteObjects(), 1u);
    // The button is a toggle. While online it leaves the room, removes the remote cars and
    // switches off automatic joining, so the session does not go back online on its own.
    button->OnClick_OpenMPTab();
    h.frames(1);
    EXPECT_FALSE(session->IsOnline());
    EXPECT_FALSE(session->ForceAutoconnect);
    EXPECT_EQ(server->leaves, 1);
    EXPECT_EQ(liveRemoteObjects(), 0u);
    EXPECT_EQ(light->color, (engine::Color{1, 0, 0, 1}));
    const size_t sent = server->reports.size();
    // Longer than the 2 second period, so a reporting loop still running would have sent
    // something.
    h.seconds(3);
    EXPECT_EQ(server->reports.size(), sent);
    // The answer to a report sent before going offline brings nobody back.
    session->UpdateFromServer("7%bob|3|-1|2%");
    h.frames(1);
    EXPECT_EQ(liveRemoteObjects(), 0u);
    EXPECT_TRUE(h.logged("Room data ignored while offline"));

    button->OnClick_OpenMPTab();  // online again: joins the scene's room
    EXPECT_TRUE(session->ForceAutoconnect);
    EXPECT_EQ(server->joins.back(), "9");
    // A join refused or not, its answer starts reporting.
    session->JoinRoomResult();
    EXPECT_TRUE(session->IsOnline());
}

TEST(MPButtonTest, DestroysItselfWithoutASession) {
    testing_support::Harness h;
    auto* go = GameObject::create("MPButton");
    go->addComponent<MPButton>();
    // Two frames, so that the button can notice the missing session and its object is really gone
    // before the lookup.
    h.frames(2);
    EXPECT_TRUE(h.logged("MP Button destroyed since no MultiplayerManager"));
    EXPECT_EQ(h->find("MPButton"), nullptr);
}

TEST(RoomStateManagerTest, LocalChangesAreQueuedInOrder) {
    testing_support::Harness h;
    auto* rs = GameObject::create("Room")->addComponent<RoomStateManager>();
    rs->roomParams.push_back({"door", "closed", {}});
    int raised = 0;
    rs->roomParams[0].OnChange.addListener([&](std::string) { ++raised; });
    h.frames(1);
    // Neither call counts as a change: the first sets the value the door already has, the second
    // names a parameter the room does not define.
    rs->SetParamLocally("door", "closed");
    rs->SetParamLocally("missing", "x");
    EXPECT_FALSE(rs->RoomStateChanged());
    EXPECT_EQ(raised, 0);
    rs->SetParamLocally("door", "open");
    // Going back to the first value is a change of its own. The two are not folded together, so
    // both raise OnChange and both are queued.
    rs->SetParamLocally("door", "closed");
    EXPECT_EQ(raised, 2);
    EXPECT_TRUE(h.logged("door changed to:open"));
    // Asking clears the flag, so the second call is false, yet the queued changes stay until
    // GetRoomChangeStr takes them.
    EXPECT_TRUE(rs->RoomStateChanged());
    EXPECT_FALSE(rs->RoomStateChanged());
    EXPECT_EQ(rs->GetRoomChangeStr(), "door|open&door|closed");
    EXPECT_EQ(rs->GetRoomChangeStr(), "");
    // A value that would break the report's framing is refused.
    rs->SetParamLocally("door", "a&b");
    EXPECT_EQ(rs->roomParams[0].Data, "closed");
    EXPECT_TRUE(h.loggedError("reserved character"));
}

TEST(RoomsOnlineTest, CountsAndDisplayers) {
    testing_support::Harness h;
    auto* go = GameObject::create("Rooms");
    auto* list = go->addComponent<RoomsOnline>();
    auto* label = GameObject::create("Label")->addComponent<engine::Text>();
    auto* shown = go->addComponent<OnlineDisplayer>();
    shown->RoomName = "9";
    shown->_onlineT = label;
    auto* missing = GameObject::create("Other")->addComponent<OnlineDisplayer>();
    auto* missingLabel = missing->gameObject().addComponent<engine::Text>();
    missing->RoomName = "77";
    missing->_onlineT = missingLabel;
    // Lets the displayers start listening before the first list arrives.
    h.frames(1);

    // The room key is the part before the '.', so "9.city" counts for room 9 with three players.
    // "broken" has no '/' and the trailing '&' leaves an empty entry; both are skipped without
    // spoiling the rest.
    list->RoomsOnlineRecieved("9.city/bob|ann|eve&3/&broken&");
    EXPECT_EQ(label->text, "3");
    EXPECT_EQ(missingLabel->text, "-");
    // A room with an empty player list shows "-", the same as an unknown room, and not "0".
    EXPECT_EQ(RoomsOnline::GetRoomPlayersData("3"), "-");
    EXPECT_EQ(RoomsOnline::GetRoomPlayersData("broken"), "-");
    EXPECT_TRUE(h.logged("RoomsOnlineRecieved:9.city/bob|ann|eve&3/&broken&"));

    // Rooms missing from an answer keep their value; a disabled displayer no longer listens.
    shown->setEnabled(false);
    list->RoomsOnlineRecieved("3/solo");
    EXPECT_EQ(RoomsOnline::GetRoomPlayersData("9"), "3");
    EXPECT_EQ(RoomsOnline::GetRoomPlayersData("3"), "1");
    // A marker text: a displayer that still listened would replace it with "1" on the next list.
    label->text = "untouched";
    list->RoomsOnlineRecieved("9/a");
    EXPECT_EQ(label->text, "untouched");
}

}  // namespace
