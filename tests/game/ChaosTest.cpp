/*
 * Tests how destruction becomes points, money and a record per scene. Raw points pass through the
 * curve and the speed multiplier of ChaosManager into the gain of a running mechanic. When the
 * mechanic stops, its gain is paid into the balance and added to the event total, which is stored
 * as the future money and, if higher, as the record. One fixture attaches a bare body by hand, the
 * other a real car through the selection hook or the manager's delayed start. Two plain tests
 * cover the static curves and a world without a manager.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/components/Collider.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/destruction/CarDemolitionScore.h"
#include "game/destruction/ChaosManager.h"
#include "game/destruction/DestructableHealth.h"
#include "game/destruction/DestructableProp.h"
#include "game/destruction/PhysicsJointSetup.h"
#include "game/flow/SavedData.h"
#include "tests/support/EventPanel.h"
#include "tests/support/Ground.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/CarDamage.h"
#include "vehicle/CarFactory.h"
#include "vehicle/GameController.h"

using namespace engine;

namespace {

constexpr int kScene = 19;
// Scores, records and balances are 32-bit, so this is where they must stop instead of wrapping.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// A destruction scene with the chaos panel and a floating body standing in for the player's car: its
// velocity is set directly, so the speed multiplier is exact.
class ChaosTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The builder runs when the scene is loaded, not here, so manager and body stay null until
        // load() has been called.
        h.addScene(kScene, "Destructive_0", [this](World&) {
            auto* canvas = GameObject::create("ChaosCanvas");
            manager = GameObject::create("ChaosManager", &canvas->transform())->addComponent<ChaosManager>();
            const auto panel = testing_support::addEventPanel(*canvas);
            manager->_currentContainer = panel.current;
            manager->_HSContainer = panel.best;
            manager->_totalScore = panel.total;
            manager->_gainScore = panel.gain;
            manager->_gainMultiplier = panel.multiplier;
            manager->_HSScore = panel.bestText;
            body = testing_support::addFloatingBody();
        });
        h.addScene(8, "FreeMap", [](World&) {});
    }
    void load() {
        ASSERT_TRUE(h->loadSceneNow(kScene));
        h.frames(3);  // past the manager's two-frame wait (no car: it logs and stays unattached)
    }
    void attach(float speed = 0.f) {
        // Setting the body directly bypasses the selection hook, so no car or damage link is
        // involved. The frame that follows lets the manager refresh the multiplier text, which a
        // test reads straight after.
        manager->playerRB = body;
        body->setVelocity({0, 0, speed});
        h.frames(1);
    }
    testing_support::Harness h;
    ChaosManager* manager = nullptr;
    Rigidbody* body = nullptr;
};

TEST(ChaosRules, PointsMultiplierAndDamageCurves) {
    // The expected points fit raw to the power 0.75 with the fraction dropped: 10 gives 5.62 and
    // so 5, 300 gives 72.08 and so 72. Zero and negative input score 0.
    struct {
        int raw;
        int32_t points;
    } points[] = {
        {5, 3}, {300, 72}, {10, 5}, {1, 1}, {0, 0}, {-5, 0}, {std::numeric_limits<int>::max(), 9975792}};
    for (const auto& c : points) {
        const int32_t got = ChaosManager::chaosPoints(c.raw);
        // The huge case is only bounded: the float curve is not exact that far out.
        if (c.raw == std::numeric_limits<int>::max())
            EXPECT_NEAR(got, c.points, 2000) << c.raw;
        else
            EXPECT_EQ(got, c.points) << c.raw;
    }
    // The multiplier is still 1.0 at a speed of 8 and climbs from there. Negative, NaN and
    // infinite speeds fall back to 1.0, so a bad velocity cannot spoil the gain.
    struct {
        float speed;
        const char* text;
    } speeds[] = {{0, "1.0X"},  {8, "1.0X"},  {9, "1.3X"},   {8.5f, "1.2X"},
                  {20, "2.9X"}, {-3, "1.0X"}, {NAN, "1.0X"}, {INFINITY, "1.0X"}};
    for (const auto& c : speeds)
        EXPECT_EQ(ChaosManager::multiplierText(ChaosManager::multiplierAt(c.speed)), c.text) << c.speed;
    EXPECT_NEAR(ChaosManager::multiplierAt(20), 2.90f, 0.01f);
    EXPECT_EQ(ChaosManager::damagePoints(0), 0);
    EXPECT_EQ(ChaosManager::damagePoints(NAN), 0);
    EXPECT_EQ(ChaosManager::damagePoints(-100), 0);
    // 3000 to the power 0.66 is about 197.2, and 0.35 of that about 69.02, so 69 points.
    EXPECT_EQ(ChaosManager::damagePoints(3000), static_cast<int>(std::pow(3000.f, 0.66f) * 0.35f));
    // The plain formula would give about 2.2e19 here, far beyond int, and converting such a float
    // to int is undefined.
    EXPECT_GT(ChaosManager::damagePoints(1e30f), 0) << "a huge force is capped, not wrapped";
}

TEST_F(ChaosTest, FirstPointsStartAMechanicThatTheDefaultTimeOutLeavesRunning) {
    load();
    // Set after the load, so the 40 on the panel shows that the record is read later than the
    // scene's start.
    saved::ChaosScoreRecord(kScene).set(40);
    manager->IncreaseChaos(5);
    EXPECT_TRUE(manager->_currentContainer->isVisible());
    EXPECT_TRUE(manager->_HSContainer->isVisible()) << "a best of 40 is shown";
    EXPECT_EQ(manager->_HSScore->text, "40");
    EXPECT_EQ(manager->_gainScore->text, "3") << "no car attached: no speed multiplier";
    h.seconds(60);
    manager->IncreaseChaos(300);
    // 75 is 3 + 72: the gain carried on across the 60 idle seconds, so it is still the same
    // mechanic.
    EXPECT_EQ(manager->_gainScore->text, "75");
    EXPECT_FALSE(h.logged("STOPPED MCHANICCC"));
    EXPECT_EQ(saved::Money.get(), 0) << "nothing is paid while the mechanic runs";
}

TEST_F(ChaosTest, AMechanicWithoutPointsForLongerThanTheRetrieveTimeEndsAndPays) {
    load();
    // Speed 0 keeps the multiplier at 1.0, so 300 raw points stay exactly 72.
    attach();
    manager->RetriveTime = 2.f;
    saved::Money.set(100);
    manager->IncreaseChaos(300);
    // The two waits lie on either side of the 2 s limit: 1.5 s idle is too short, 2.5 s in all
    // ends the mechanic.
    h.seconds(1.5);
    EXPECT_FALSE(h.logged("NE VIZIVAETSA"));
    h.seconds(1.0);
    EXPECT_TRUE(h.logged("NE VIZIVAETSA"));
    EXPECT_TRUE(h.logged("STOPPED MCHANICCC"));
    EXPECT_EQ(saved::Money.get(), 172);
    EXPECT_EQ(saved::FutureMoney.get(), 72);
    EXPECT_EQ(saved::ChaosScoreRecord(kScene).get(), 72);
    EXPECT_EQ(manager->_gainScore->text, "+72");
    EXPECT_EQ(manager->_totalScore->text, "72");
    EXPECT_TRUE(manager->_currentContainer->isVisible()) << "the panel stays for 2 s of real time";
    h.seconds(2.1);
    EXPECT_FALSE(manager->_currentContainer->isVisible());
    // A second mechanic adds to the event total; the record is the total.
    manager->IncreaseChaos(5);
    manager->StopMechanic();
    // The event total is 72 + 3 = 75, while the balance rises only by the second mechanic's 3,
    // from 172 to 175. Paying the total again would count the first 72 twice.
    EXPECT_EQ(saved::FutureMoney.get(), 75);
    EXPECT_EQ(saved::ChaosScoreRecord(kScene).get(), 75);
    EXPECT_EQ(saved::Money.get(), 175);
}

TEST_F(ChaosTest, SpeedMultipliesThePointsAndShowsOnThePanel) {
    load();
    attach(20.f);
    EXPECT_EQ(manager->_gainMultiplier->text, "2.9X");
    manager->IncreaseChaos(300);  // 72 x 2.90
    EXPECT_NEAR(manager->gainedScore, 72.f * ChaosManager::multiplierAt(20.f), 0.5f);
    // The product is about 208.8 and the panel shows 208, which fits a dropped fraction rather
    // than rounding.
    EXPECT_EQ(manager->_gainScore->text, "208");
}

TEST_F(ChaosTest, TheEndOfAnEventWithNoPointsStoresZeroAndCreditsNothing) {
    load();
    saved::Money.set(500);
    saved::FutureMoney.set(900);  // a previous event's prize
    manager->StopMechanic();
    // The future money is overwritten even when nothing was earned; otherwise the 900 would pass
    // for this event's prize.
    EXPECT_EQ(saved::FutureMoney.get(), 0);
    EXPECT_EQ(saved::Money.get(), 500);
    EXPECT_FALSE(Prefs::hasKey("ChaosScoreHS19")) << "a total of 0 beats no missing record";
}

TEST_F(ChaosTest, DamagedRecordsAndABalanceAtTheLimit) {
    // Each case starts from a stored record and balance and then earns 72. With kMax - 10 in the
    // balance that would overshoot by 62, so it ends at kMax. A negative balance is not reset to
    // 0, it just rises by 72.
    struct Case {
        const char* name;
        int32_t stored, money;
        int32_t record, balance;
    } cases[] = {
        {"negative record", -50, 0, 72, 72},
        {"unbeatable record", kMax, 0, kMax, 72},
        {"balance saturates", 10, kMax - 10, 72, kMax},
        {"negative balance", 0, std::numeric_limits<int32_t>::min(), 72,
         std::numeric_limits<int32_t>::min() + 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.restart();
        // Called by hand to register the scenes again after the restart; load() then builds a new
        // manager and body and replaces the old pointers.
        SetUp();
        saved::ChaosScoreRecord(kScene).set(c.stored);
        saved::Money.set(c.money);
        load();
        EXPECT_GE(ChaosManager::GetBestChaosScore(kScene), 0);
        manager->IncreaseChaos(300);
        EXPECT_EQ(manager->_HSScore->text, std::to_string(std::max(0, c.stored)));
        manager->StopMechanic();
        EXPECT_EQ(saved::ChaosScoreRecord(kScene).get(), c.record);
        EXPECT_EQ(saved::Money.get(), c.balance);
    }
    // A total at the limit stays there instead of wrapping.
    manager->totalScore = kMax - 1;
    manager->IncreaseChaos(300);
    manager->StopMechanic();
    EXPECT_EQ(manager->totalScore, kMax);
    EXPECT_EQ(saved::FutureMoney.get(), kMax);
}

TEST_F(ChaosTest, NearbyPointsCountOnlyWithinFiveMetresOfTheAttachedCar) {
    load();
    // This point is only 1 m from the origin, so the missing car, not the distance, must be what
    // rejects it.
    manager->IncreaseScoreIfNear(300, {0, 0, 1});
    EXPECT_EQ(manager->gainedScore, 0.f) << "no car attached yet";
    attach();
    manager->IncreaseScoreIfNear(300, {6, 0, 0});
    EXPECT_EQ(manager->gainedScore, 0.f) << "6 m away";
    // A 3-4-5 triangle puts this point exactly 5 m from the car at the origin, so the limit itself
    // still counts.
    manager->IncreaseScoreIfNear(300, {0, 3, 4});
    EXPECT_EQ(manager->gainedScore, 72.f) << "5 m away";
}

TEST_F(ChaosTest, HideAndShowTheCanvas) {
    load();
    // The manager sits below this canvas, so hiding it makes the manager inactive in the hierarchy
    // too. ShowUI is a direct call and must still bring the canvas back.
    GameObject* canvas = &manager->transform().parent()->gameObject();
    manager->canvas = canvas;
    manager->HideUI();
    EXPECT_FALSE(canvas->activeSelf());
    manager->ShowUI();
    EXPECT_TRUE(canvas->activeSelf());
    manager->ShowUI();  // twice: nothing remembered, nothing changes
    EXPECT_TRUE(canvas->activeSelf());
}

TEST(ChaosAbsent, PropsAndDamageScoreNothingWithoutAManager) {
    testing_support::Harness h;
    GameObject* car = nullptr;
    {
        World::BuildScope scope(h.world());
        car = h->instantiate(vehicle::makeCarPrefab({}), {0, 0.05f, 0}, Quat(1, 0, 0, 0));
        car->addComponent<CarDemolitionScore>();
    }
    h.frames(2);
    // The car carries the score component, but there is no manager to take the points, so the hit
    // must pass through without using the absent instance.
    car->getComponent<vehicle::CarDamage>()->ApplyDamage(10, {0, 1, 2}, {0, 0, -1});
    EXPECT_FALSE(ChaosManager::Instance);
    // Breakables work the same without a score.
    auto* propGo = GameObject::create("Bin");
    propGo->addComponent<BoxCollider>();
    auto* prop = propGo->addComponent<DestructableProp>();
    auto* jointGo = GameObject::create("Sign");
    jointGo->addComponent<BoxCollider>();
    auto* joint = jointGo->addComponent<PhysicsJointSetup>();
    auto* healthGo = GameObject::create("Block");
    healthGo->addComponent<BoxCollider>();
    auto* health = healthGo->addComponent<DestructableHealth>();
    h.frames(2);
    prop->Break(true);
    joint->onJointBreak(1e6f);
    health->TakeHit(1e6f, {0, 0, 0});
    // Asked before the frame ends: a broken breakable may be removed with it.
    EXPECT_TRUE(prop->destroyed);
    EXPECT_TRUE(health->isDestroyed());
    h.frames(1);
    EXPECT_TRUE(h.loggedError("has no destroyed model"));
}

// The player's real car: the selection hook attaches it, its damage scores, and removing the link stops
// that.
class ChaosCarTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.addScene(kScene, "Destructive_0", [this](World&) {
            testing_support::addFlatGround();
            manager = GameObject::create("ChaosManager")->addComponent<ChaosManager>();
            manager->_gainScore = GameObject::create("Gain")->addComponent<Text>();
            car = h->instantiate(vehicle::makeCarPrefab({}), {0, 0.05f, 0}, Quat(1, 0, 0, 0));
        });
        ASSERT_TRUE(h->loadSceneNow(kScene));
        // One frame is less than the manager's two-frame wait, so each test starts with the car
        // unattached and decides how it gets attached.
        h.frames(1);
    }
    testing_support::Harness h;
    ChaosManager* manager = nullptr;
    GameObject* car = nullptr;
};

TEST_F(ChaosCarTest, SelectingThePlayerCarAttachesItsDamageAndTunesItsAids) {
    auto* controller = car->getComponent<vehicle::CarController>();
    vehicle::GameController::get().selectPlayerCar(controller);
    h.frames(2);
    ASSERT_TRUE(manager->playerRB);
    EXPECT_EQ(manager->playerRB.get(), controller->rigidbody());
    ASSERT_TRUE(car->getComponent<CarDemolitionScore>());
    EXPECT_FLOAT_EQ(controller->steering.driftHelp, 0.5f);
    EXPECT_FLOAT_EQ(controller->steering.abs, 0.7f);
    EXPECT_FLOAT_EQ(controller->steering.tractionControl, 0.7f);

    auto* damage = car->getComponent<vehicle::CarDamage>();
    const vehicle::CarDamage::Hit hit{10.f, {0, 1, 2}, {0, 0, 0}, nullptr};
    // Runs the hit through the same steps as the live path: force, damage points, chaos points.
    // The car is standing still, so no speed multiplier enters.
    const int32_t expected =
        ChaosManager::chaosPoints(ChaosManager::damagePoints(CarDemolitionScore::damageForce(*damage, hit)));
    // With an expected score of 0 the checks below would pass even if no damage were linked.
    ASSERT_GT(expected, 0);
    damage->ApplyDamage(10.f, {0, 1, 2}, {0, 0, -1});
    EXPECT_NEAR(manager->gainedScore, static_cast<float>(expected), 0.01f);

    // A second selection settles the combo so far before attaching again; one link per car.
    vehicle::GameController::get().selectPlayerCar(controller);
    EXPECT_EQ(manager->gainedScore, 0.f);
    EXPECT_EQ(saved::Money.get(), expected);
    h.frames(1);
    damage->ApplyDamage(10.f, {0, 1, 2}, {0, 0, -1});
    EXPECT_NEAR(manager->gainedScore, static_cast<float>(expected), 0.01f) << "one link, counted once";

    car->getComponent<CarDemolitionScore>()->RemoveDamageSys();
    // The frame lets the removal finish before the component is looked up.
    h.frames(1);
    EXPECT_FALSE(car->getComponent<CarDemolitionScore>());
    const float before = manager->gainedScore;
    damage->ApplyDamage(10.f, {0, 1, 2}, {0, 0, -1});
    EXPECT_EQ(manager->gainedScore, before);
}

TEST_F(ChaosCarTest, TheManagerAttachesTheCarTwoFramesAfterItStarts) {
    // The car was selected before the manager's start (as the spawner does): the delayed start finds it.
    vehicle::GameController::get().playerCar = car->getComponent<vehicle::CarController>();
    EXPECT_FALSE(manager->playerRB);
    h.frames(3);
    EXPECT_TRUE(manager->playerRB);
}

}  // namespace
