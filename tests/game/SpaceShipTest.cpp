/*
 * Drives ship behaviour through simulated time and checks what is left afterwards: a saucer's
 * approach and crash, the timed chain of blasts a crash sets off, and a ship's disappearance at a
 * border wall. The two fixtures build small worlds of tagged slabs and step a harness clock until
 * the collision component reports an explosion. Later checks count from that moment, so the tests
 * assert the crash before they look at its aftermath. The last test runs the same behaviour inside
 * a loaded city scene.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/components/Collider.h"
#include "engine/components/ParticleSystem.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/world/DestroySpaceShip.h"
#include "game/world/ShipBlast.h"
#include "game/world/ShipCollision.h"
#include "game/world/SpaceShipFlight.h"
#include "game/world/SpaceShipModel.h"
#include "game/world/WorldResources.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

GameObject* addSlab(const char* name, const char* tag, Vec3 centre, Vec3 size) {
    auto* go = GameObject::create(name);
    go->setTag(tag);
    go->transform().setPosition(centre);
    go->addComponent<BoxCollider>()->setSize(size);
    return go;
}

// Objects already marked for destruction can still be in the world's list, so they are skipped.
int count(World& w, const char* name) {
    int n = 0;
    for (const auto& o : w.objects())
        if (o->name() == name && !o->isDestroying()) ++n;
    return n;
}

// The saucer on a flat field tagged as terrain, flying in from 600 m out onto the origin.
class SpaceShipFlightTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWorldResources();
        World::BuildScope scope(h.world());
        addSlab("Field", "Terrain", {0, -0.5f, 0}, {3000, 1, 3000});
        // The glide slope is 24 degrees, so from 150 m up the descent begins about 337 m before
        // the target, which leaves roughly 263 m of level flight from here.
        ship = h->instantiate(makeSpaceShipPrefab(), {0, 150, -600}, Quat(1, 0, 0, 0));
        flight = ship->getComponent<SpaceShipFlight>();
        flight->target = {0, 0, 0};
    }
    testing_support::Harness h;
    GameObject* ship = nullptr;
    SpaceShipFlight* flight = nullptr;
};

TEST_F(SpaceShipFlightTest, CruisesGlidesDownAndCrashesOnTheTarget) {
    // Three seconds at 42 m/s cover about 126 m, well short of the point where the descent starts,
    // so the ship must still be level.
    h.seconds(3);
    auto* rb = ship->getComponent<Rigidbody>();
    EXPECT_NEAR(ship->transform().position().y, 150.f, 1.f) << "level at cruise height far out";
    EXPECT_NEAR(glm::length(rb->velocity()), flight->cruiseSpeed, 0.5f);
    EXPECT_FALSE(rb->useGravity());
    EXPECT_GT(ship->getComponent<SpaceShipFlight>()->trail->aliveCount(), 50u) << "the engine trail";

    // Starts at 3 to include the seconds already flown above, so the time limits below count from
    // the launch.
    double t = 3;
    auto* crash = ship->getComponent<ShipCollision>();
    while (!crash->isExploded && t < 40) {
        h.seconds(0.1);
        t += 0.1;
    }
    ASSERT_TRUE(crash->isExploded);
    EXPECT_TRUE(h.logged("Ship down: SpaceShip"));
    // About 260 m level and 370 m down the 24 degree slope at 42 m/s.
    EXPECT_GT(t, 13.5);
    // The expected time is about (260 + 370) / 42 = 15 s, near the middle of the allowed range.
    EXPECT_LT(t, 17);
    const Vec3 at = ship->transform().position();
    EXPECT_LT(glm::length(Vec2(at.x, at.z)), 30.f) << "comes down at the target";
    EXPECT_FALSE(flight->enabled());
    EXPECT_TRUE(rb->useGravity());
    EXPECT_FALSE(h->find("EngineGlow")) << "the flight effects are off";
    EXPECT_FALSE(h->find("EngineTrail"));

    // Blasts go off over the wreck, their plates fade and go, the wreck stays and smokes.
    h.seconds(0.5);
    EXPECT_GE(count(h.world(), "ShipExplosion"), 1);
    EXPECT_GE(count(h.world(), "Hull plate"), 3);
    h.seconds(6);
    // Looked up afresh because the component is gone by now; the crash pointer taken earlier must
    // not be used from here on.
    EXPECT_EQ(ship->getComponent<ShipCollision>(), nullptr) << "removed after its last blast";
    h.seconds(8);
    EXPECT_EQ(count(h.world(), "ShipExplosion"), 0);
    EXPECT_EQ(count(h.world(), "Hull plate"), 0);
    EXPECT_TRUE(ship->activeInHierarchy());
    EXPECT_LT(glm::length(rb->velocity()), 1.f) << "the wreck has come to rest";
    auto* smoke = h->find("WreckSmoke")->getComponent<ParticleSystem>();
    EXPECT_GT(smoke->aliveCount(), 50u);
}

TEST_F(SpaceShipFlightTest, APlateDissolvesBeforeItGoes) {
    while (!ship->getComponent<ShipCollision>()->isExploded && h->clock().time < 40) h.seconds(0.1);
    h.seconds(0.3);
    GameObject* plate = h->find("Hull plate");
    ASSERT_NE(plate, nullptr);
    // Fetched while the plate is solid, so the same collider can be compared before and after the
    // fade.
    auto* box = plate->getComponent<BoxCollider>();
    EXPECT_TRUE(box->enabled());
    // With the 0.3 s above this is about 4.7 s after the crash, just past the 4.5 s that wait and
    // fade take together, and the plate object must still exist.
    h.seconds(4.4);  // past its 3 s wait and 1.5 s fade
    ASSERT_FALSE(plate->isDestroying());
    EXPECT_FALSE(box->enabled());
}

// A plain body standing in for a ship, to time the chain of blasts.
class ShipCollisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::BuildScope scope(h.world());
        addSlab("Ground", "Terrain", {0, -0.5f, 0}, {200, 1, 200});
        roof = addSlab("Roof", "Untagged", {0, 10, 0}, {10, 1, 10});
        ship = GameObject::create("Ship");
        // The hull's underside is at 12.5 and the roof's top at 10.5, so the ship first drops 2 m
        // onto the roof. Without the roof it falls 12.5 m to the ground.
        ship->transform().setPosition({0, 13, 0});
        ship->addComponent<BoxCollider>()->setSize({4, 1, 4});
        body = ship->addComponent<Rigidbody>();
        body->setMass(1000);
        crash = ship->addComponent<ShipCollision>();
        // In place of building a visible blast, the callback notes the real time at which it was
        // asked for one, so the size of the list is the number of blasts.
        crash->explosion = {"Blast", [this](GameObject&) { blasts.push_back(h->clock().unscaledTime); }};
        for (int i = 0; i < 3; ++i) {
            auto* p = GameObject::create("Point", &ship->transform());
            p->transform().setLocalPosition({static_cast<float>(i), 1, 0});
            crash->spawnPoint.emplace_back(p);
        }
        fx = GameObject::create("Trail", &ship->transform());
        crash->FX = {fx};
    }
    // Steps single frames so the returned clock time is within a frame of the crash. It returns
    // the current time on a timeout too, so callers must check isExploded before relying on it.
    double dropUntilExploded(double maxSeconds) {
        const double t0 = h->clock().unscaledTime;
        while (!crash->isExploded && h->clock().unscaledTime - t0 < maxSeconds) h.frames(1);
        return h->clock().unscaledTime;
    }
    testing_support::Harness h;
    GameObject *roof = nullptr, *ship = nullptr, *fx = nullptr;
    Rigidbody* body = nullptr;
    ShipCollision* crash = nullptr;
    std::vector<double> blasts;
};

TEST_F(ShipCollisionTest, ABuildingFirstDoesNothingTheGroundThenExplodesOnce) {
    h.seconds(2);
    EXPECT_FALSE(crash->isExploded) << "resting on an untagged roof";
    EXPECT_TRUE(fx->activeSelf());
    Object::destroy(roof);
    const double crashedAt = dropUntilExploded(5);
    ASSERT_TRUE(crash->isExploded);
    EXPECT_FALSE(fx->activeSelf());
    // A second ground hit while the chain runs.
    h.frames(1);
    // Lifts the wreck clear of the ground so that it lands again while later blasts are still due.
    ship->transform().setPosition({0, 3, 0});
    h.seconds(4);
    ASSERT_EQ(blasts.size(), 3u) << "one blast per point, the second hit adds none";
    EXPECT_NEAR(blasts[0] - crashedAt, 0.0, 0.02);
    EXPECT_NEAR(blasts[1] - blasts[0], 1.0, 0.02);
    // Measured from the first blast, not the second, so small delays adding up along the chain
    // would show.
    EXPECT_NEAR(blasts[2] - blasts[0], 2.0, 0.02);
}

TEST_F(ShipCollisionTest, TheChainRunsInRealTimeThroughAPause) {
    Object::destroy(roof);
    const double crashedAt = dropUntilExploded(5);
    ASSERT_TRUE(crash->isExploded);
    // Set after the crash, because the fall itself needs scaled time to advance.
    Time::setTimeScale(0.f);
    bool removedBefore3 = false;
    // Stops just short of the 3 s mark; the 0.1 s step after the loop then crosses it.
    while (h->clock().unscaledTime - crashedAt < 2.95) {
        h.frames(1);
        if (!ship->getComponent<ShipCollision>()) removedBefore3 = true;
    }
    EXPECT_EQ(blasts.size(), 3u);
    EXPECT_FALSE(removedBefore3);
    h.seconds(0.1);
    EXPECT_EQ(ship->getComponent<ShipCollision>(), nullptr) << "removed 3 s after the crash";
    EXPECT_TRUE(ship->activeSelf()) << "the wreck stays";
}

TEST_F(ShipCollisionTest, WithoutPointsNothingGoesOffAndTheComponentStays) {
    crash->spawnPoint.clear();
    Object::destroy(roof);
    dropUntilExploded(5);
    ASSERT_TRUE(crash->isExploded);
    // Well beyond the 3 s after which a ship with spawn points loses its component.
    h.seconds(5);
    EXPECT_TRUE(blasts.empty());
    EXPECT_NE(ship->getComponent<ShipCollision>(), nullptr);
}

struct BorderCase {
    const char* tag;
    bool trigger;
    bool removed;
};

TEST(DestroySpaceShipTest, OnlyTheBorderTakesTheShipAway) {
    // The tag must match exactly, including case, while a trigger and a solid wall count alike.
    const BorderCase cases[] = {
        {"border", true, true}, {"border", false, true}, {"Border", true, false}, {"Terrain", false, false}};
    testing_support::Harness h;
    for (const BorderCase& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + (c.trigger ? " trigger" : " wall"));
        h.restart();
        GameObject* ship = nullptr;
        {
            World::BuildScope scope(h.world());
            // The near face is at z 39 and the ship's radius is 2, so at 40 m/s they touch after
            // 37 m, a little under a second into the two simulated.
            auto* wall = addSlab("Edge", c.tag, {0, 50, 40}, {100, 100, 2});
            wall->getComponent<BoxCollider>()->setTrigger(c.trigger);
            ship = GameObject::create("Ship");
            ship->transform().setPosition({0, 50, 0});
            ship->addComponent<SphereCollider>()->setRadius(2);
            auto* rb = ship->addComponent<Rigidbody>();
            rb->setUseGravity(false);
            ship->addComponent<DestroySpaceShip>();
        }
        h.frames(1);
        ship->getComponent<Rigidbody>()->setVelocity({0, 0, 40});
        h.seconds(2);
        // Removal means the ship is switched off, not destroyed, so its pointer can still be read
        // here.
        EXPECT_EQ(!ship->activeSelf(), c.removed);
    }
}

}  // namespace

namespace {

// The city: the saucer comes down in its park, the other one leaves at the border.
TEST(CityShipTest, OneShipCrashesInTheCityTheOtherLeavesAtTheBorder) {
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    ASSERT_TRUE(h->loadSceneNow("FreeMap"));
    GameObject* ship = h->find("SpaceShip");
    GameObject* passer = h->find("SpaceShip Passing");
    ASSERT_NE(ship, nullptr);
    ASSERT_NE(passer, nullptr);
    auto* crash = ship->getComponent<ShipCollision>();
    const Vec3 site = ship->getComponent<SpaceShipFlight>()->target;
    double t = 0;
    while (!crash->isExploded && t < 60) {
        h.seconds(0.25);
        t += 0.25;
    }
    ASSERT_TRUE(crash->isExploded) << "still flying after a minute";
    const Vec3 at = ship->transform().position();
    std::printf("ship down after %.2f s at (%.0f, %.0f, %.0f), %.1f m from its site\n", t, at.x, at.y, at.z,
                glm::length(Vec2(at.x - site.x, at.z - site.z)));
    EXPECT_LT(glm::length(Vec2(at.x - site.x, at.z - site.z)), 40.f);
    // Tops the run up to 60 s in total, so the passing ship gets the same time to reach the border
    // however early the other one crashed.
    h.seconds(60 - t);
    EXPECT_TRUE(ship->activeSelf()) << "the wreck stays for the player to find";
    EXPECT_FALSE(passer->activeSelf()) << "the passing ship left at the border";
}

}  // namespace
