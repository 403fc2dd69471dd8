/*
 * Feeds wire records to one remote player and checks what becomes of them: the car model, its
 * pose, the name tag, health bar and pet, and the effects of received actions. The fixture builds
 * a camera, a session and the player; a test then sends records and lets frames run, because
 * samples are played back over time and not on arrival. The fixture's tests run twice, once for
 * each way of moving the car. A separate test turns tick strings into samples without the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/components/Camera.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/online/BillboardTemplates.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/CustomBillbord.h"
#include "game/online/EmoteManager.h"
#include "game/online/HealthBar.h"
#include "game/online/HealthManager.h"
#include "game/online/InterpolatorBase.h"
#include "game/online/InterpolatorRB.h"
#include "game/online/MPPlayer.h"
#include "game/online/MP_PlayerActions.h"
#include "game/online/PlayerGameObject.h"
#include "scenes/CarCatalog.h"
#include "scenes/Online.h"
#include "tests/support/Harness.h"
#include "vehicle/CarDamage.h"

using engine::GameObject;
using engine::Vec3;
using Sample = MPPlayer::TransformOnlineData;

namespace {

// The bool goes into UseRigidbodySync and decides whether the player gets an InterpolatorRB or
// another interpolator.
class RemotePlayerTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        GameObject::create("Camera")->addComponent<engine::Camera>();
        auto* go = GameObject::create("Online");
        session = go->addComponent<CoolMultiplayerManager>();
        session->UseRigidbodySync = GetParam();
        session->RigidBodyVelocitySync = true;
        go->addComponent<HealthManager>()->HealthBarPrefab = online::healthBarTemplate();
        go->addComponent<EmoteManager>()->_emotePresets = online::emotePresets();
        h.frames(1);
        // The player comes last, after a frame has run with the session and the managers in place,
        // so the sync mode is already chosen when its interpolator is made.
        bob = h->instantiate(scenes::remotePlayerTemplate())->getComponent<MPPlayer>();
    }

    // Builds a whole record of user 7 as id%profile%ticks; several ticks are joined with "/".
    void record(const std::string& profile, const std::string& ticks) {
        bob->UpdatePlayer("7%" + profile + "%" + ticks);
    }

    testing_support::Harness h;
    // Both pointers refer to objects in the harness's world; the fixture does not own them.
    CoolMultiplayerManager* session = nullptr;
    MPPlayer* bob = nullptr;
};

TEST_P(RemotePlayerTest, TheFirstRecordShowsTheCarOfItsSkinAndTheNameTag) {
    record("bob|3|-1|2", "");
    h.frames(2);
    EXPECT_EQ(bob->ID, 7);
    EXPECT_EQ(bob->Nickname, "bob");
    // The tag capitalises the name for display, while Nickname keeps the form received.
    EXPECT_EQ(bob->_nickNameT->text, "Bob");
    // An empty ticks piece adds no sample, yet the car and tag are there: they come from the
    // profile alone.
    EXPECT_EQ(bob->samplesLoaded, 0);
    ASSERT_TRUE(bob->curCar);
    EXPECT_EQ(bob->curCar.get(), bob->cars[3].get());
    EXPECT_EQ(bob->playerGameObject->mp_model.get(), bob->curCar.get());
    EXPECT_EQ(PlayerGameObject::Instance.get(), nullptr);  // a remote car is never the player's own
    ASSERT_TRUE(bob->interpolator);
    EXPECT_EQ(dynamic_cast<InterpolatorRB*>(bob->interpolator.get()) != nullptr, GetParam());
    // The name tag and the health bar ride on the model.
    EXPECT_EQ(&bob->_nameBillbord->transform().parent()->gameObject(), bob->curCar.get());
    EXPECT_NEAR(bob->_nameBillbord->transform().localPosition().y, 2.5f, 1e-5);
    ASSERT_TRUE(bob->playerGameObject->billboard);
    EXPECT_EQ(&bob->playerGameObject->billboard->transform().parent()->gameObject(), bob->curCar.get());
    EXPECT_TRUE(bob->playerGameObject->healthBar);

    // The same car again rebuilds nothing.
    InterpolatorBase* ip = bob->interpolator.get();
    record("bob|3|-1|2", "1|1000|0|2000|9000_&");
    EXPECT_EQ(bob->interpolator.get(), ip);
    EXPECT_EQ(bob->curCar.get(), bob->cars[3].get());

    // Every car of the table can appear; a skin beyond it shows car 0 and says so.
    record("bob|" + std::to_string(scenes::carCount() - 1) + "|-1|2", "");
    EXPECT_EQ(bob->curCar.get(), bob->cars.back().get());
    record("bob|999|-1|2", "");
    EXPECT_EQ(bob->curCar.get(), bob->cars[0].get());
    EXPECT_TRUE(h.loggedError("no skin 999"));
    // Earlier cars must have been switched off again, so exactly one is active after all the
    // changes. Entries of cars may be empty, hence the null check.
    int shown = 0;
    for (const auto& c : bob->cars)
        if (c && c->activeSelf()) ++shown;
    EXPECT_EQ(shown, 1);
}

TEST_P(RemotePlayerTest, AProfileChangeSwapsTheCarWhereItStands) {
    record("bob|1|-1|2", "1|1000|0|2000|9000_&/2|1100|0|2000|9000_&");
    h.seconds(1.0);
    const Vec3 before = bob->drawnPosition();
    EXPECT_NEAR(before.x, 11.f, 0.5f);  // the body closes in on its sample
    // Tick 3 carries a profile change to car 2 and a pet.
    record("bob|1|-1|2", "3|1200|0|2000|9000_&6|bob 2 1 2");
    h.seconds(1.0);
    // The record's own profile still names skin 1. Car 2 comes from action 6, whose data lists its
    // values separated by blanks: nickname bob, skin 2, pet 1.
    EXPECT_EQ(bob->lastSkinID, 2);
    EXPECT_EQ(bob->curCar.get(), bob->cars[2].get());
    EXPECT_FALSE(bob->cars[1]->activeSelf());
    // The swap must not reset the pose: tick 3 stands at 1200 / 100 = 12 and 2000 / 100 = 20.
    EXPECT_NEAR(bob->drawnPosition().x, 12.f, 0.5f);
    EXPECT_NEAR(bob->drawnPosition().z, 20.f, 0.5f);
    ASSERT_TRUE(bob->pet);
    EXPECT_EQ(&bob->pet->transform().parent()->gameObject(), bob->curCar.get());
}

TEST_P(RemotePlayerTest, ReceivedActionsPlayWhenTheCarReachesTheirSample) {
    // Tick 2 carries emote 3 as action 2 and a health of 40 out of 100 as action 4; tick 3 carries
    // the repair, action 5, with empty data.
    record("bob|0|-1|2", "1|0|0|0|0_&/2|100|0|0|0_&2|3*4|40 100/3|200|0|0|0_&5|");
    bob->playerGameObject->Health = 40;
    h.seconds(1.0);
    EXPECT_TRUE(h.logged("Emote 3 of bob"));
    EXPECT_EQ(bob->playerGameObject->Health, 40);
    EXPECT_EQ(bob->playerGameObject->healthBar->_healthT->text, "40");
    EXPECT_TRUE(h.logged("Car of bob repaired"));
}

TEST_P(RemotePlayerTest, BadTicksAreLoggedAndSkippedAndNeverMoveTheCarFar) {
    // This good sample at (10, 0, 20) is the place the distances below are measured from.
    record("bob|0|-1|2", "1|1000|0|2000|9000_&");
    h.frames(2);
    struct Case {
        const char* name;
        const char* ticks;
        const char* logged;  // in the log, at any level
    };
    // The rows share one player, so their order matters. A malformed tick is dropped whole, but a
    // tick with a faulty action still counts as a sample and loses just that action, which is why
    // the tick numbers rise from the unknown action on.
    const Case cases[] = {
        {"position beyond the world", "2|9000000|0|0|0_&", "position outside the world"},
        {"number beyond the wire's range", "2|999999999|0|0|0_&", "Skipped a tick of bob"},
        {"missing pieces", "2|1000|0_&", "Skipped a tick of bob"},
        {"not a number", "2|10x0|0|2000|0_&", "Skipped a tick of bob"},
        {"velocity of five numbers", "2|1000|0|2000|0_1|2|3|4|5&", "Skipped a tick of bob"},
        {"a leap faster than a car", "2|500000|0|2000|0_&", "leaps faster than a car drives"},
        {"unknown action", "2|1010|0|2000|9000_&77|x", "Skipped unknown action 77"},
        {"emote that is not a number", "3|1020|0|2000|9000_&2|x", "Skipped emote action"},
        {"health without a maximum", "4|1030|0|2000|9000_&4|50", "Skipped health action"},
        {"health of zero maximum", "5|1040|0|2000|9000_&4|50 0", "Skipped health action"},
        {"health below zero", "6|1050|0|2000|9000_&4|-30 100", "shown as 0"},
        {"action id beyond 16 bits", "7|1060|0|2000|9000_&99999|1", "Skipped a tick of bob"},
    };
    for (const Case& c : cases) {
        record("bob|0|-1|2", c.ticks);
        // Messages about actions come when the sample is played, so the car needs time to reach
        // it.
        h.seconds(0.6);
        EXPECT_TRUE(h.logged(c.logged)) << c.name;
        const Vec3 p = bob->drawnPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.name;
        // The accepted rows drift to x = 10.5 at most; 3 units leave room for smoothing but not
        // for the leap to 500000 / 100 = 5000.
        EXPECT_LT(glm::length(p - Vec3(10, 0, 20)), 3.f) << c.name;
    }
    EXPECT_EQ(bob->playerGameObject->Health, 0);

    // A huge velocity is clamped to a car's.
    Sample s;
    // 9000000 is within what the tick parser accepts, so the limit is applied while the sample is
    // built. The added 1e-3 allows for float rounding.
    ASSERT_TRUE(bob->LoadTickData("20|1100|0|2000|0_9000000|0|0|0|9000000|0&", s));
    EXPECT_LE(glm::length(s.Velocity), MPPlayer::kMaxSpeed + 1e-3f);
    EXPECT_LE(glm::length(s.AngularVelocity), MPPlayer::kMaxSpin + 1e-3f);
    // A car that stays where a leap put it for a whole report is taken there, as a jump.
    std::string far;
    // Ticks 30 to 41 all report x = 800000 / 100 = 8000. One far tick was refused above; twelve
    // that agree are believed.
    for (int t = 30; t < 42; ++t) far += (far.empty() ? "" : "/") + std::to_string(t) + "|800000|0|2000|0_&";
    record("bob|0|-1|2", far);
    h.seconds(1.0);
    EXPECT_NEAR(bob->drawnPosition().x, 8000.f, 1.f);
}

// Covers each TEST_P of the fixture, including the one further down, and names the two runs in the
// test output.
INSTANTIATE_TEST_SUITE_P(BothVariants, RemotePlayerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RigidBody" : "Transform"; });

TEST(TransformOnlineDataTest, TickStringsBecomeSamples) {
    testing_support::Harness h;
    auto* mp = GameObject::create("P")->addComponent<MPPlayer>();
    Sample s;
    // Action 1 turns into the IsTeleport flag, so just action 2 remains in the list.
    ASSERT_TRUE(mp->LoadTickData("5|100|-250|300|9000|1|2_&1|*2|4", s));
    EXPECT_EQ(s.tickID, 5);
    EXPECT_NEAR(s.Position.x, 1.f, 1e-6);
    EXPECT_NEAR(s.Position.y, -2.5f, 1e-6);
    // 90 degrees about the vertical; the extra angles are ignored without full rotation sync.
    EXPECT_NEAR((s.Rotation * engine::Vec3(0, 0, 1)).x, 1.f, 1e-5);
    EXPECT_TRUE(s.IsTeleport);
    ASSERT_EQ(s.onlineActions.size(), 1u);
    EXPECT_EQ(s.onlineActions[0].ActionID, 2);
    EXPECT_EQ(s.onlineActions[0].ActionData, "4");
    EXPECT_EQ(s.Velocity, Vec3(0));  // a velocity piece that is present but empty

    mp->fullRotSync = true;
    ASSERT_TRUE(mp->LoadTickData("6|0|0|0|9000|0|0_100|0|0|0|0|0&", s));
    // Rotations are compared by turning an axis, since a quaternion and its negative describe the
    // same turn.
    EXPECT_NEAR((s.Rotation * engine::Vec3(0, 1, 0)).z, 1.f, 1e-5);  // pitched 90 degrees about x
    EXPECT_NEAR(s.Velocity.x, 1.f, 1e-6);
    EXPECT_FALSE(mp->LoadTickData("x", s));  // too short: no sample, nothing logged
    EXPECT_FALSE(h.loggedError("Skipped a tick"));

    const MPPlayer::TransformOnlineData::OnlineAction a("4|80 100");
    EXPECT_EQ(a.ActionID, 4);
    EXPECT_EQ(a.ActionData, "80 100");
    // Without a "|" the text is not read as an action, and the id stays 0.
    EXPECT_EQ(MPPlayer::TransformOnlineData::OnlineAction("4").ActionID, 0);
    // This constructor takes the position in hundredths but the angle in whole degrees: 150
    // becomes 1.5, while 90 is used as it is, unlike the 9000 of a tick string.
    const Sample b(1, 150, 0, -250, 90);
    EXPECT_NEAR(b.Position.x, 1.5f, 1e-6);
    EXPECT_NEAR((b.Rotation * engine::Vec3(0, 0, 1)).x, 1.f, 1e-5);
}

}  // namespace

namespace {
TEST_P(RemotePlayerTest, TheCardsRideAboveTheDrawnCar) {
    std::string ticks;
    // A drive along x at 300 / 100 = 3 units a tick, from 3 up to 72.
    for (int t = 1; t <= 24; ++t)
        ticks +=
            (ticks.empty() ? "" : "/") + std::to_string(t) + "|" + std::to_string(t * 300) + "|0|2000|0_&";
    record("bob|2|-1|2", ticks);
    h.seconds(2.0);
    const Vec3 car = bob->drawnPosition();
    EXPECT_GT(car.x, 10.f);
    const Vec3 tag = bob->_nameBillbord->transform().position();
    // The tolerance of 0.8 is well below the 3 units of one tick, so a card trailing the car by a
    // whole tick would fail.
    EXPECT_LT(glm::length(tag - (car + Vec3(0, 2.5f, 0))), 0.8f) << tag.x << " vs " << car.x;
    const Vec3 bar = bob->playerGameObject->billboard->transform().position();
    EXPECT_LT(glm::length(bar - (car + Vec3(0, 2.f, 0))), 0.8f) << bar.x << " vs " << car.x;
}
}  // namespace
