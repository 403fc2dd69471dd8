/*
 * Moves cars through trigger zones on a flat lot and checks which offer opens, when it closes and
 * how long the zone then waits; further tests cover the folding of the parking angle and a timed
 * point that fills while the car stays in it. In both fixtures build() must run first, since the
 * other helpers use the pointers it fills. An open offer slows the game to a tenth, so a wait in
 * real seconds counts for a tenth of that on the zone's clock. The timed-point tests use no
 * physics and call the enter and exit events of the boxes themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/RunStats.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/ui/Widgets.h"
#include "game/events/Race.h"
#include "game/events/RaceUI.h"
#include "game/events/RacesController.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/missions/CarEnterTrigger.h"
#include "game/missions/GuideSystem.h"
#include "game/missions/POIScreen.h"
#include "game/missions/ParkingAngle.h"
#include "game/missions/PlayerCarDeliverySetup.h"
#include "game/missions/TriggerPOI.h"
#include "game/missions/TriggerType.h"
#include "game/missions/ZoneStats.h"
#include "scenes/CarCatalog.h"
#include "scenes/GuidePanels.h"
#include "scenes/Hub.h"
#include "scenes/RaceUi.h"
#include "scenes/SceneKit.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

using namespace engine;

namespace {

// A flat lot with the hub, a two-race list and the player's car standing at the origin facing +Z, and a
// zone of the given action 12 m ahead. Cars are driven by their inputs, not moved by hand.
class ZoneTest : public ::testing::Test {
protected:
    void build(ActionType type, int id = 1, bool withOtherCar = false) {
        // The target of the shop offer's button, left empty because the test reads only the active
        // scene's name.
        h.addScene(-1, "___ShopTuning", [](World&) {});
        // A named object, so the scope lasts until build returns and covers what is created below.
        World::BuildScope scope(h.world());
        scenes::addGround(400.f, {0.3f, 0.3f, 0.3f});
        hub = scenes::addHub({.isRacing = false});
        // A race zone's id picks from this list: id 0 is the race with difficulty 3 and six
        // enemies, from which the expected prize is worked out.
        scenes::addRaceSelection(
            hub, {{.difficulty = 3, .enemiesCount = 6}, {.difficulty = 1, .enemiesCount = 5}});
        guide = scenes::addGuidePanels({.guideId = 0});
        auto* gc = GameObject::create("GameController")->addComponent<vehicle::GameController>();
        player = spawnCar({0, 0.3f, 0});
        gc->selectPlayerCar(player);
        // Beside the player's car, so it can pass without a collision, yet still within the zone's
        // width of 4 m to either side. It is not selected as the player's car.
        if (withOtherCar) other = spawnCar({2.6f, 0.3f, 0});
        auto* z = GameObject::create("Zone");
        z->transform().setPosition({0, 0, 12});
        auto* box = z->addComponent<BoxCollider>();
        // With the zone at z = 12 the box reaches from z = 9 to 15. A car at 12 is well inside; at
        // 0 or 24 it is clear of it.
        box->setSize({8, 4, 6});
        box->setCenter({0, 2, 0});
        box->setTrigger(true);
        zone = z->addComponent<TriggerType>();
        zone->type = type;
        zone->raceSceneID = id;
        zone->force = 3;
    }
    vehicle::CarController* spawnCar(Vec3 at) {
        GameObject* car = h->instantiate(scenes::carPrefabs()[0], at, Quat(1, 0, 0, 0));
        auto* c = car->getComponent<vehicle::CarController>();
        // The tests write throttle and brake themselves.
        c->externalInput = true;
        return c;
    }
    // Drives forward (or back) at a walking pace until the car's centre has passed `z`, then stops;
    // at most `seconds` of real time (behind an offer the world runs at a tenth of the speed).
    void driveTo(vehicle::CarController* car, float z, float seconds = 8.f) {
        // Fixed at the start, so the product in the loop turns negative once the car has passed z,
        // in either direction: going to 12, a car at 12.1 gives -0.1 and the loop ends.
        const float sign = z > car->transform().position().z ? 1.f : -1.f;
        for (int i = 0; i < static_cast<int>(seconds * 60) && (z - car->transform().position().z) * sign > 0;
             ++i) {
            // Above 12 km/h the car coasts, which keeps it from shooting through the zone.
            car->throttleInput = std::abs(car->speedKmh()) < 12.f ? sign * 0.6f : 0.f;
            car->brakeInput = 0;
            h.frames(1);
        }
        stop(car);
    }
    // Puts the car at rest at `z` on its line (for timing checks that driving would blur).
    void place(vehicle::CarController* car, float z) {
        Vec3 p = car->transform().position();
        p.z = z;
        car->rigidbody()->setPosition(p);
        // Otherwise the car would carry its old speed on from the new place.
        car->rigidbody()->setVelocity({0, 0, 0});
        // Enough frames for a physics step even at the offer's time scale of 0.1.
        h.frames(15);
    }
    // The brake stays on after the return; driveTo releases it when it next drives.
    void stop(vehicle::CarController* car) {
        car->throttleInput = 0;
        car->brakeInput = 1;
        // Real seconds: behind an offer the world runs at a tenth of the speed.
        for (int i = 0; i < 600 && std::abs(car->speedKmh()) > 0.5f; ++i) h.frames(1);
    }
    // A container that is not set counts as closed.
    static bool open(const Ref<UiContainer>& c) { return c && c->isVisible(); }

    testing_support::Harness h;
    PauseUI* hub = nullptr;
    GuideSystem* guide = nullptr;
    vehicle::CarController* player = nullptr;
    vehicle::CarController* other = nullptr;
    TriggerType* zone = nullptr;
};

TEST_F(ZoneTest, PlayerCarIntoARaceZoneOpensTheRaceCardAndLeavingClosesIt) {
    build(ActionType::Racing, 0);
    h.frames(3);
    driveTo(player, 12.f);
    EXPECT_TRUE(open(hub->raceCont));
    EXPECT_TRUE(open(hub->slowMoCont));
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.1f);
    // 300 for the difficulty, 150 for the enemies and 100 on top make the $550 on the card.
    EXPECT_EQ(saved::FutureMoney.get(), 100 * 3 + 25 * 6 + 100);
    EXPECT_EQ(RaceUI::Instance->totalMoneyText->text, "$550");
    EXPECT_EQ(ZoneStats::zonesOpened(), 1) << "one visit, one opening, though the car has several colliders";
    EXPECT_EQ(engine::RunStats::get("zones_opened"), 1) << "and the run figure --stats writes";
    // Given 60 s because the car leaves at a tenth of the speed; the default 8 s would be under
    // one second of game time.
    driveTo(player, 24.f, 60.f);
    EXPECT_FALSE(open(hub->raceCont));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
}

TEST_F(ZoneTest, ReEntryWithinTheDelayIsIgnoredAndAfterItOpensAgain) {
    build(ActionType::Drift, 2);
    h.frames(3);
    place(player, 12.f);
    ASSERT_TRUE(open(hub->miniDriftCont));
    EXPECT_EQ(saved::DriftScene.get(), 2);
    place(player, 0.f);
    ASSERT_FALSE(open(hub->miniDriftCont)) << "leaving closes the offer";
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    // About 2.3 s of game time have passed when the car returns, still under 3. The second return
    // comes at about 3.8 s, and that it opens shows that the refused entry did not start the delay
    // again.
    h.seconds(2.0);
    place(player, 12.f);
    EXPECT_FALSE(open(hub->miniDriftCont)) << "back within 3 s of game time";
    place(player, 0.f);
    h.seconds(1.0);
    place(player, 12.f);
    EXPECT_TRUE(open(hub->miniDriftCont)) << "after 3 s it opens again";
    EXPECT_EQ(ZoneStats::zonesOpened(), 2);
}

TEST_F(ZoneTest, ACarDestroyedInsideDoesNotKeepTheZoneFromClosingForTheNext) {
    build(ActionType::Racing, 1);
    h.frames(3);
    place(player, 12.f);
    ASSERT_TRUE(open(hub->raceCont));
    hub->HideRaceCont();
    // The car goes away while inside, so it does not drive out of the box as the others do.
    Object::destroy(&player->gameObject());
    // Outlasts the 3 s delay, so the next car can open the zone.
    h.seconds(3.2);
    // The old pointer is dead from here on, and the new car has to be selected as the player's
    // before the zone will answer it.
    player = spawnCar({0, 0.3f, 0});
    vehicle::GameController::Instance->selectPlayerCar(player);
    h.frames(2);
    place(player, 12.f);
    ASSERT_TRUE(open(hub->raceCont));
    // The point of the test: if the destroyed car still counted as inside, this exit would not be
    // the last and the card would stay open.
    place(player, 0.f);
    EXPECT_FALSE(open(hub->raceCont));
}

TEST_F(ZoneTest, TheDelayRunsOnGameTimeSoBehindTheOfferItTakesTenTimesLonger) {
    build(ActionType::Destruction, 1);
    h.frames(3);
    place(player, 12.f);
    ASSERT_TRUE(open(hub->miniDestructiveCont));
    EXPECT_EQ(saved::DestructiveScene.get(), 1);
    h.seconds(20.0);  // 2 s of game time at 0.1
    EXPECT_TRUE(zone->isDelayed);
    // 31 s in total are 3.1 s of game time, just past the delay of 3.
    h.seconds(11.0);
    EXPECT_FALSE(zone->isDelayed);
}

TEST_F(ZoneTest, OnlyThePlayersCarOpensAZone) {
    build(ActionType::Shop, 0, true);
    h.frames(3);
    // z = 14 is still inside the box, so the car is refused for not being the player's, not for
    // missing the zone.
    driveTo(other, 14.f);
    EXPECT_FALSE(open(hub->shopCont));
    EXPECT_TRUE(h.logged("Not car"));
    EXPECT_FALSE(zone->isDelayed) << "a passing car does not hold the zone for the player";
    EXPECT_EQ(ZoneStats::zonesOpened(), 0);
    driveTo(player, 12.f);
    EXPECT_TRUE(open(hub->shopCont));
    // The shop offer stays when the car drives on; its button leads to the shop.
    driveTo(player, 24.f, 60.f);
    EXPECT_TRUE(open(hub->shopCont));
    hub->shopCont->gameObject().transform().find("Action")->gameObject().getComponent<Button>()->click();
    h.frames(2);
    EXPECT_EQ(h->activeSceneName(), "___ShopTuning");
    EXPECT_EQ(saved::ShopTuning.get(), 0);
}

TEST_F(ZoneTest, ACutsceneZoneAnswersAnyCollider) {
    build(ActionType::Cutscene, 0, true);
    // Turns off the check for the player's car, so the other car is enough to start the fade.
    zone->isCutscene = true;
    h.frames(3);
    driveTo(other, 12.f);
    EXPECT_TRUE(hub->fadeCont->isVisible());
}

TEST_F(ZoneTest, LeavingATuningZoneClosesItsOfferButAClosedOfferIsNotClosedTwice) {
    build(ActionType::Tuning, 1);
    h.frames(3);
    driveTo(player, 12.f);
    ASSERT_TRUE(open(hub->tuningCont));
    // Closed with its button, then slow motion on: driving out must not undo the player's choice.
    hub->HideTuningCont();
    // 0.3 differs from both the offer's 0.1 and the normal 1, so a second closing would show as a
    // changed time scale.
    hub->SlowMo();
    ASSERT_FLOAT_EQ(Time::timeScale(), 0.3f);
    driveTo(player, 24.f, 60.f);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
}

TEST_F(ZoneTest, AKickLiftsTheCarAlongItsUpAndSpinsItAboutItsForward) {
    build(ActionType::Torque);
    h.frames(3);
    // Rolled into the zone at a crawl, so the kick stands out against the car's own motion.
    Rigidbody* rb = player->rigidbody();
    Vec3 before{0};
    // isDelayed turns true in the frame of the kick, and `before` holds the velocity from just
    // ahead of that frame. The difference is thus one frame's change, with little of the drive in
    // it.
    for (int i = 0; i < 600 && !zone->isDelayed; ++i) {
        player->throttleInput = 0.3f;
        before = rb->velocity();
        h.frames(1);
    }
    ASSERT_TRUE(zone->isDelayed);
    player->throttleInput = 0;
    const Vec3 dv = rb->velocity() - before;
    EXPECT_NEAR(dv.y, 2.f, 0.6f);
    // Either direction of spin passes.
    EXPECT_GT(std::abs(glm::dot(rb->angularVelocity(), player->transform().forward())), 2.f);
}

TEST_F(ZoneTest, AGuideZoneShowsItsWindow) {
    // The zone's id doubles as the number of the guide window.
    build(ActionType::Guide, 2);
    h.frames(3);
    driveTo(player, 12.f);
    EXPECT_TRUE(guide->guideCont[2]->isVisible());
    EXPECT_EQ(saved::Guide.get(), 2);
}

TEST(ParkingAngleTest, FoldedBothWaysAlongTheAxis) {
    struct Case {
        float degrees;
        float expected;
    };
    // The angle is folded into 0 to 90: 135 becomes 180 - 135 = 45, and -170 becomes 180 - 170 =
    // 10, so parking backwards counts like forwards.
    for (const Case& c : {Case{0, 0}, {19.9f, 19.9f}, {20, 20}, {90, 90}, {135, 45}, {180, 0}, {-170, 10}}) {
        const float r = glm::radians(c.degrees);
        EXPECT_NEAR(foldedParkingAngle({0, 0, 1}, {std::sin(r), 0, std::cos(r)}), c.expected, 1e-3f)
            << c.degrees;
    }
    // A zero vector has no direction; the result is 0 rather than NaN.
    EXPECT_EQ(foldedParkingAngle({0, 0, 0}, {0, 0, 1}), 0.f);
    EXPECT_NEAR(foldedParkingAngle({0, 0, 5}, {0, 0, -0.2f}), 0.f, 0.02f) << "lengths do not matter";
    EXPECT_EQ(foldedParkingAngle({0, 0, 1}, {1, 0, 0}), 90.f) << "exactly across";
}

// A timed point with two boxes, fed box events directly; the player's car stands in for the heading.
class TimedPointTest : public ::testing::Test {
protected:
    // The folded angle does not exceed 90, so the default leaves the heading free and a test sets
    // a smaller one when it matters.
    void build(AnimationType type, int angle = 90) {
        World::BuildScope scope(h.world());
        auto* gc = GameObject::create("GameController")->addComponent<vehicle::GameController>();
        auto* car = GameObject::create("Car");
        carController = car->addComponent<vehicle::CarController>();
        gc->selectPlayerCar(carController);
        auto* p = GameObject::create("POI");
        poi = p->addComponent<TriggerPOI>();
        poi->_animationType = type;
        poi->accaptableAngle = angle;
        for (int i = 0; i < 2; ++i)
            boxes[i] = GameObject::create("Box", &p->transform())->addComponent<CarEnterTrigger>();
        poi->carEnters = {boxes[0], boxes[1]};
        auto* bar = GameObject::create("Bar", &p->transform());
        // The bar's own height of 4 is its full mark; growth is measured against it.
        bar->transform().setLocalScale({1, 4, 1});
        bar->addComponent<MeshRenderer>();
        poi->_indicatorTr = bar;
        poi->_poiIncrease = std::make_shared<Material>("up");
        poi->_poiDecrease = std::make_shared<Material>("down");
        // A static, set again in each build because one test empties it.
        POIScreen::Resource = Prefab{"POIScreen", [](GameObject& g) {
                                         auto* s = g.addComponent<POIScreen>();
                                         s->_fillBar = g.addComponent<Image>();
                                     }};
    }
    void enterBoth() {
        boxes[0]->PlayerEnter();
        boxes[1]->PlayerEnter();
    }
    // Turns the car directly, without a frame. The tests enter a box afterwards to have the new
    // angle judged.
    void heading(float degrees) {
        carController->transform().setRotation(glm::angleAxis(glm::radians(degrees), kUp));
    }
    testing_support::Harness h;
    vehicle::CarController* carController = nullptr;
    TriggerPOI* poi = nullptr;
    CarEnterTrigger* boxes[2] = {nullptr, nullptr};
};

TEST_F(TimedPointTest, StayingHalfwayAndLeavingDrainsThreeTimesFasterToPlayerLeft) {
    build(AnimationType::UI);
    h.frames(1);
    enterBoth();
    EXPECT_TRUE(poi->isPlayerInTrigger);
    // The point takes 3 s, so 1.5 s fill half.
    h.seconds(1.5);
    ASSERT_TRUE(POIScreen::Instance);
    EXPECT_NEAR(POIScreen::Instance->_fillBar->fillAmount, 0.5f, 0.02f);
    EXPECT_EQ(POIScreen::Instance->_fillBar->color, (Color{0, 1, 0, 1}));
    // Leaving one of the two boxes is enough to start the draining.
    boxes[1]->PlayerExit();
    EXPECT_FALSE(poi->isPlayerInTrigger);
    h.frames(2);
    EXPECT_EQ(POIScreen::Instance->_fillBar->color, (Color{1, 0, 0, 1}));
    // Half the bar is 1.5 s of filling and drains in 0.5 s. About 0.43 s are over after this wait,
    // and about 0.58 s after the next.
    h.seconds(0.4);
    EXPECT_FALSE(h.logged("Player left"));
    h.seconds(0.15);
    EXPECT_TRUE(h.logged("Player left"));
    EXPECT_FALSE(POIScreen::Instance) << "the screen closes when the point ends";
    EXPECT_FALSE(poi->triggerC.running());
}

TEST_F(TimedPointTest, TheBarGrowsToFullAtNinetyFivePercentAndCompletionRaisesCollected) {
    build(AnimationType::Transform);
    h.frames(1);
    EXPECT_FALSE(poi->_indicatorTr->activeSelf()) << "hidden until the car is in place";
    int collected = 0;
    poi->onCollected.addListener([&] { ++collected; });
    enterBoth();
    h.frames(1);
    EXPECT_TRUE(poi->_indicatorTr->activeSelf());
    EXPECT_EQ(poi->_indicatorMeshRenderer->sharedMaterials[0], poi->_poiIncrease);
    h.seconds(1.5);
    // The bar runs 5 percent ahead of the progress: 4 * 0.5 * 1.05 = 2.1.
    EXPECT_NEAR(poi->_indicatorTr->transform().localScale().y, 4.f * 0.5f * 1.05f, 0.1f);
    h.seconds(1.4);  // 2.9 s: progress 0.967, past 1 / 1.05
    // 0.967 * 1.05 is above 1, so the height is capped at 4, while the event still waits for the
    // full 3 s.
    EXPECT_FLOAT_EQ(poi->_indicatorTr->transform().localScale().y, 4.f);
    EXPECT_EQ(collected, 0);
    h.seconds(0.2);
    EXPECT_TRUE(h.logged("Done"));
    EXPECT_EQ(collected, 1);
    EXPECT_FALSE(poi->_indicatorTr->activeSelf());
}

TEST_F(TimedPointTest, AngleAndBoxRules) {
    build(AnimationType::Transform);
    h.frames(1);
    boxes[0]->PlayerEnter();
    EXPECT_FALSE(poi->isPlayerInTrigger) << "one box of two";
    poi->accaptableAngle = 30;
    // 180 - 155 = 25, within the 30 allowed; 120 folds to 60 and is refused.
    heading(155);
    boxes[1]->PlayerEnter();
    EXPECT_TRUE(poi->isPlayerInTrigger) << "backwards along the axis, 25 degrees off";
    heading(120);
    // No frame runs here, so it takes a new entry to have the turned car judged again.
    boxes[1]->PlayerExit();
    boxes[1]->PlayerEnter();
    EXPECT_FALSE(poi->isPlayerInTrigger) << "60 degrees off";
    EXPECT_EQ(poi->_indicatorMeshRenderer->sharedMaterials[0], poi->_poiDecrease);
    // An exit the box never saw enter must not leave it counting below zero.
    for (int i = 0; i < 3; ++i) boxes[0]->PlayerExit();
    EXPECT_EQ(boxes[0]->playerCollidersIn, 0);
}

TEST_F(TimedPointTest, AMissingScreenResourceIsLoggedNotFatal) {
    build(AnimationType::UI);
    // After build, which would fill it in again.
    POIScreen::Resource = Prefab{};
    h.frames(1);
    enterBoth();
    // Past the 3 s, so the point must finish without its screen.
    h.seconds(3.2);
    EXPECT_TRUE(h.loggedError("Resource POIScreen missing"));
    EXPECT_TRUE(h.logged("Done"));
}

}  // namespace
