/*
 * Feeds a TrafficDriver an aim point and a target speed and reads the result off the car's motion.
 * SetUp builds one car with its driver; driveFor then renews both values before each frame, so a
 * test is a chain of such spells, the next starting from the speed and place the last one left.
 * Steering is also checked without the car, through the sign of pursuitAngle.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "tests/support/Ground.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/CarFactory.h"
#include "vehicle/TrafficDriver.h"

using namespace engine;

namespace {

class TrafficDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::BuildScope scope(h.world());
        testing_support::addFlatGround();
        car = h->instantiate(vehicle::makeCarPrefab({}), {0, 0.05f, 0}, Quat(1, 0, 0, 0));
        driver = car->addComponent<vehicle::TrafficDriver>();
    }
    float speed() const {
        // Signed: negative when the car rolls backwards, and a sideways slide adds nothing.
        return glm::dot(car->getComponent<Rigidbody>()->velocity(), car->transform().forward());
    }
    // Aims a fixed distance ahead of the car, `right` metres to the side, for `seconds`.
    void driveFor(double seconds, float target, float right = 0.f) {
        for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
            const Vec3 p = car->transform().position();
            // The 12 m are laid along world +z, not along the car's heading, and move with the
            // car, so it cannot reach the point: right = 4 keeps asking for a heading of about 18
            // degrees.
            driver->aim = Vec3(p.x + right, 0, p.z + 12.f);
            driver->targetSpeed = target;
            h.frames(1);
        }
    }
    testing_support::Harness h;
    GameObject* car = nullptr;
    vehicle::TrafficDriver* driver = nullptr;
};

TEST_F(TrafficDriverTest, HoldsTheSpeedItIsGivenAndStopsOnZero) {
    ASSERT_TRUE(car->getComponent<vehicle::CarController>()->externalInput) << "the driver owns the inputs";
    driveFor(12.0, 13.9f);  // 50 km/h
    EXPECT_NEAR(speed(), 13.9f, 1.0f);
    driveFor(6.0, 6.f);
    EXPECT_NEAR(speed(), 6.f, 0.8f);
    const float before = car->transform().position().z;
    driveFor(4.0, 0.f);
    EXPECT_LT(std::abs(speed()), 0.3f);
    // Stopping from 6 m/s within 12 m takes a mean deceleration of at least 36 / 24 = 1.5 m/s².
    EXPECT_LT(car->transform().position().z - before, 12.f) << "a firm but not violent stop";
    // Held on the brakes while the target stays zero.
    const Vec3 standing = car->transform().position();
    driveFor(3.0, 0.f);
    EXPECT_LT(glm::distance(car->transform().position(), standing), 0.1f);
}

TEST_F(TrafficDriverTest, SteersAtThePointAndBacksUpStraightOnANegativeSpeed) {
    driveFor(3.0, 8.f);
    const float x0 = car->transform().position().x;
    driveFor(2.0, 8.f, 4.f);  // the aim lies to the right (+X)
    EXPECT_GT(car->transform().position().x, x0 + 1.f);
    driveFor(3.0, 0.f);
    const Vec3 stopped = car->transform().position();
    const Vec3 forward = car->transform().forward();
    // At 1.5 m/s two seconds cover about 3 m, between the 1 m and 5 m limits below.
    driveFor(2.0, -1.5f);
    const Vec3 moved = car->transform().position() - stopped;
    EXPECT_LT(glm::dot(moved, forward), -1.f) << "backed up";
    EXPECT_LT(glm::length(moved), 5.f) << "slowly";
    // The first argument is the aim in the car's own frame, x to the right and z ahead; positive
    // angles steer right.
    EXPECT_NEAR(vehicle::TrafficDriver::pursuitAngle({0, 0, 10}, 2.7f), 0.f, 1e-6f);
    EXPECT_GT(vehicle::TrafficDriver::pursuitAngle({3, 0, 10}, 2.7f), 0.f);
    EXPECT_LT(vehicle::TrafficDriver::pursuitAngle({-3, 0, 10}, 2.7f), 0.f);
}

TEST_F(TrafficDriverTest, HandsTheCarBackWhenDisabled) {
    driveFor(1.0, 5.f);
    driver->setEnabled(false);
    h.frames(1);
    auto* controller = car->getComponent<vehicle::CarController>();
    EXPECT_FALSE(controller->externalInput);
    EXPECT_EQ(controller->throttleInput, 0.f);
}

}  // namespace
