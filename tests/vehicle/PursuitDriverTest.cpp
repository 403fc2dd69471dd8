/*
 * Drives a car with a PursuitDriver through a simulated world and judges it by where the car goes
 * and by what it writes to the CarController. The fixture lays the ground; a test then sets down a
 * car, gives it a driver through chaser with a target or null, and steps the physics at 120 Hz.
 * The target is a heavy box, and FixedRoads supplies a known way to it and counts how often a plan
 * is asked for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/components/Collider.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "tests/support/Ground.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/CarFactory.h"
#include "vehicle/PursuitDriver.h"
#include "vehicle/RoutePlanner.h"

using namespace engine;

namespace {

constexpr float kDt = 1.f / 120.f;  // one physics step per frame
constexpr int kFps = 120;           // frames per simulated second

// Roads as fixed corners: from anywhere, the way to the goal runs through `corners` in order.
class FixedRoads : public vehicle::RoutePlanner {
public:
    explicit FixedRoads(std::vector<Vec3> corners) : corners_(std::move(corners)) {}
    // The corners are the same wherever `from` lies, so a plan made past a corner still leads back
    // through it: from (5, 0, 0) to (120, 0, 120) gives three points with (0, 0, 120) in the
    // middle.
    std::vector<Vec3> route(Vec3 from, Vec3 to) const override {
        ++calls;
        std::vector<Vec3> r{from};
        r.insert(r.end(), corners_.begin(), corners_.end());
        r.push_back(to);
        return r;
    }
    mutable int calls = 0;

private:
    std::vector<Vec3> corners_;
};

float flatDistance(Vec3 a, Vec3 b) {
    // Both arguments are copies, so dropping the height leaves the caller's points alone; a raised
    // body centre adds nothing to the distance.
    a.y = b.y = 0.f;
    return glm::length(a - b);
}

class PursuitDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::BuildScope scope(h.world());
        testing_support::addFlatGround();
    }
    GameObject* car(Vec3 at, float yawDeg = 0.f) {
        World::BuildScope scope(h.world());
        return h->instantiate(vehicle::makeCarPrefab({}), at + Vec3(0, 0.05f, 0),
                              glm::angleAxis(glm::radians(yawDeg), Vec3(0, 1, 0)));
    }
    // A still, heavy body to chase: a box on the ground.
    Rigidbody* post(Vec3 at) {
        World::BuildScope scope(h.world());
        auto* go = GameObject::create("Target");
        // The box is 2 m high, so its centre goes 1 m up to put its underside at the height of
        // `at`.
        go->transform().setPosition(at + Vec3(0, 1, 0));
        go->addComponent<BoxCollider>()->setSize({2, 2, 2});
        auto* rb = go->addComponent<Rigidbody>();
        rb->setMass(20000.f);
        return rb;
    }
    vehicle::PursuitDriver* chaser(GameObject* c, Rigidbody* target) {
        auto* d = c->addComponent<vehicle::PursuitDriver>();
        d->setTarget(target);
        return d;
    }
    testing_support::Harness h;
};

TEST_F(PursuitDriverTest, OffTheRoadsItTurnsRoundAndRamsTheTarget) {
    // The target stands behind and to the right of the car: it must turn round to get there.
    GameObject* c = car({0, 0, 0});
    Rigidbody* target = post({40, 0, -60});
    chaser(c, target);
    float closest = 1e9f;
    // Ends at the first frame within 3.5 m, or after 2400 frames (20 s), when `closest` still
    // holds the best approach for the check.
    for (int i = 0; i < 20 * kFps && closest > 3.5f; ++i) {
        h.frames(1, kDt);
        closest = std::min(closest, flatDistance(c->transform().position(), target->position()));
    }
    EXPECT_LT(closest, 3.5f) << "the car reaches the target's box (it touches at about 2.5 m)";
}

TEST_F(PursuitDriverTest, FarAwayItFollowsTheRoadsAndPlansAgainWhenTheTargetMoves) {
    // An L: up the z axis to a corner at (0, 0, 120), then along x. Straight at the target would
    // cut the corner by about 60 m.
    auto roads = std::make_shared<FixedRoads>(std::vector<Vec3>{{0, 0, 120}});
    GameObject* c = car({0, 0, 0});
    Rigidbody* target = post({120, 0, 120});
    auto* d = chaser(c, target);
    d->roads = roads;
    float nearCorner = 1e9f;
    float closest = 1e9f;
    for (int i = 0; i < 40 * kFps && closest > 3.5f; ++i) {
        h.frames(1, kDt);
        const Vec3 p = c->transform().position();
        nearCorner = std::min(nearCorner, flatDistance(p, {0, 0, 120}));
        closest = std::min(closest, flatDistance(p, target->position()));
    }
    EXPECT_LT(nearCorner, 12.f) << "it drove through the corner of the roads, not across";
    EXPECT_LT(closest, 3.5f);
    // The target moves far from the planned goal: the next plan follows it.
    const int before = roads->calls;
    // About 272 m from the old place, with y = 1 because this places the centre of the box.
    // `before` was read first, so plans from the chase do not count.
    target->setPosition({-150, 1, 150});
    h.frames(3 * kFps, kDt);
    EXPECT_GT(roads->calls, before);
}

TEST_F(PursuitDriverTest, WithoutATargetItStopsAndDisablingHandsTheCarBack) {
    GameObject* c = car({0, 0, 0});
    auto* controller = c->getComponent<vehicle::CarController>();
    auto* d = chaser(c, nullptr);
    h.frames(2, kDt);
    EXPECT_TRUE(controller->externalInput);
    EXPECT_EQ(controller->brakeInput, 1.f);
    EXPECT_EQ(controller->throttleInput, 0.f);
    // No frame runs between this and the checks, so setEnabled itself has to release the inputs.
    d->setEnabled(false);
    EXPECT_FALSE(controller->externalInput);
    EXPECT_EQ(controller->throttleInput, 0.f);
}

TEST_F(PursuitDriverTest, ItDrivesToADestinationAndStopsThere) {
    GameObject* c = car({0, 0, 0});
    auto* d = chaser(c, nullptr);
    // The target is null, so the destination alone has to move the car; 80 m in 15 s asks for an
    // average of about 5.3 m/s, stopping included.
    d->setDestination(Vec3(0, 0, 80));
    h.frames(15 * kFps, kDt);
    EXPECT_TRUE(d->arrived());
    EXPECT_LT(glm::length(c->getComponent<Rigidbody>()->velocity()), 1.5f) << "it stops at its destination";
}

TEST_F(PursuitDriverTest, AFlippedCarIsPutBackOnItsWheels) {
    GameObject* c = car({0, 0, 0});
    Rigidbody* target = post({0, 0, 100});
    auto* d = chaser(c, target);
    h.frames(5, kDt);
    // Half a turn about z, the car's forward axis, points its up vector at the ground but keeps
    // its heading; the 1.5 m leave room for the roof.
    c->transform().setPositionAndRotation({0, 1.5f, 0}, glm::angleAxis(glm::radians(180.f), Vec3(0, 0, 1)));
    h.frames(4 * kFps, kDt);
    EXPECT_GE(d->recoveries(), 1);
    EXPECT_GT(c->transform().up().y, 0.8f);
}

}  // namespace
