/*
 * Drives a car on flat ground through queued keys or on-screen buttons and checks its motion,
 * heading and engine sound after stretches of simulated time. Input reaches the car only once it
 * is selected as the player's, so most driving tests select it and let it settle first. Bounds are
 * mostly loose, leaving room for handling changes, while the repeated drive must match exactly.
 * The wheel friction curve is tested by itself, without a world.
 */
#include <gtest/gtest.h>

#include "engine/components/AudioSource.h"
#include "engine/components/Collider.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "tests/support/Ground.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/CarFactory.h"
#include "vehicle/GameController.h"
#include "vehicle/MobileControls.h"
#include "vehicle/WheelCollider.h"

using namespace engine;

namespace {

class DrivingTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::BuildScope scope(h.world());
        testing_support::addFlatGround();
        car = h->instantiate(vehicle::makeCarPrefab({}), {0, 0.05f, 0}, Quat(1, 0, 0, 0));
    }
    vehicle::CarController* controller() { return car->getComponent<vehicle::CarController>(); }
    void selectAndSettle() {
        vehicle::GameController::get().selectPlayerCar(controller());
        h.seconds(1.0);
    }
    // The extra frame after the release lets the queued key-up be processed, so the key is no
    // longer held when the caller reads the car or presses another.
    void hold(Key k, double seconds) {
        h->input().queueKey(k, true);
        h.seconds(seconds);
        h->input().queueKey(k, false);
        h.frames(1);
    }
    // Heading is 0 along +Z and grows toward +X, so a forward of (1, 0, 0) gives 90. It wraps at
    // 180: a right turn of 190 degrees would read as -170, so tests that compare signs must keep
    // their turns shorter.
    float yawDegrees() const {
        const Vec3 f = car->transform().forward();
        return glm::degrees(std::atan2(f.x, f.z));
    }
    testing_support::Harness h;
    GameObject* car = nullptr;
};

TEST_F(DrivingTest, RestsOnItsWheelsWithoutDrifting) {
    selectAndSettle();
    h.seconds(2.0);
    const Vec3 p = car->transform().position();
    EXPECT_NEAR(p.x, 0.f, 0.05f);
    EXPECT_NEAR(p.z, 0.f, 0.05f);
    EXPECT_GT(p.y, -0.2f) << "not sunk into the ground";
    EXPECT_LT(p.y, 0.3f);
    // The y of a unit up vector is the cosine of the tilt, so 0.99 allows about 8 degrees; the
    // 0.95 and 0.9 used while driving allow about 18 and 26.
    EXPECT_GT(car->transform().up().y, 0.99f);
    for (const auto& w : controller()->wheels) EXPECT_TRUE(w.collider->isGrounded());
}

TEST_F(DrivingTest, ThrottleGainsSpeedForwardAndStaysUpright) {
    selectAndSettle();
    hold(Key::Up, 4.0);
    const float speed = controller()->speedKmh();
    EXPECT_GT(speed, 40.f);
    EXPECT_GT(car->transform().position().z, 15.f) << "moves along its forward axis";
    EXPECT_NEAR(car->transform().position().x, 0.f, 1.f) << "drives straight";
    EXPECT_GT(car->transform().up().y, 0.95f);
}

TEST_F(DrivingTest, SteeringTurnsTheCarTheWayOfTheKey) {
    selectAndSettle();
    // Keys are queued directly because hold() would release the throttle before the steering
    // starts. Left is held twice as long as right, since it must first undo the right turn before
    // the heading can go below zero.
    h->input().queueKey(Key::Up, true);
    h.seconds(1.5);
    h->input().queueKey(Key::Right, true);
    h.seconds(2.0);
    EXPECT_GT(yawDegrees(), 20.f) << "right turns toward +X";
    h->input().queueKey(Key::Right, false);
    h->input().queueKey(Key::Left, true);
    h.seconds(4.0);
    EXPECT_LT(yawDegrees(), 0.f);
    EXPECT_GT(car->transform().up().y, 0.9f);
}

TEST_F(DrivingTest, BrakeSlowsAndReverseBacksUp) {
    selectAndSettle();
    hold(Key::Up, 3.0);
    const float fast = controller()->speedKmh();
    hold(Key::Down, 1.0);
    // Relative to the speed reached, so a change in engine power does not upset it: from 50 km/h
    // the car must be below 30 after one second.
    EXPECT_LT(controller()->speedKmh(), fast * 0.6f);
    hold(Key::Down, 4.0);  // stopped, then reverse
    // The speed is signed, and a negative value means the car is moving backward.
    EXPECT_LT(controller()->speedKmh(), -3.f);
}

TEST_F(DrivingTest, InputSwitchedOffHoldsTheCar) {
    selectAndSettle();
    // Set after the selection, so this flag alone is what keeps the key from moving the car.
    controller()->canControl = false;
    hold(Key::Up, 2.0);
    EXPECT_NEAR(controller()->speedKmh(), 0.f, 0.5f);
}

TEST_F(DrivingTest, OnlyThePlayersCarReadsTheKeyboard) {
    h.seconds(1.0);  // not selected
    hold(Key::Up, 2.0);
    EXPECT_NEAR(controller()->speedKmh(), 0.f, 0.5f);
}

TEST_F(DrivingTest, SameInputsGiveTheSameDrive) {
    // Run the same drive in a second world and compare: Bullet is deterministic run to run.
    selectAndSettle();
    hold(Key::Up, 2.0);
    const Vec3 first = car->transform().position();
    h.restart();
    // The test framework runs SetUp once per test, so it is called by hand here to build the new
    // car and replace the pointer to the old one.
    SetUp();
    selectAndSettle();
    hold(Key::Up, 2.0);
    // Compared without a tolerance, so even a tiny difference between the two runs fails.
    EXPECT_EQ(car->transform().position(), first);
}

// Keyboard players see no on-screen buttons; --touch (or the first finger) brings them.
TEST_F(DrivingTest, OnScreenButtonsShowOnlyOnATouchScreen) {
    auto* desktop = vehicle::MobileControls::create()->getComponent<vehicle::MobileControls>();
    h.frames(1);
    EXPECT_FALSE(desktop->buttonsShown());
    EXPECT_FALSE(desktop->gas->gameObject().activeInHierarchy());
    Input::TouchScreen = true;
    auto* touch = vehicle::MobileControls::create("Touch")->getComponent<vehicle::MobileControls>();
    // No frame has run since this one was created, so the buttons must be shown at creation; the
    // earlier controls get a frame to catch up.
    EXPECT_TRUE(touch->buttonsShown()) << "shown from the first frame";
    h.frames(1);
    EXPECT_TRUE(desktop->buttonsShown()) << "the first touch shows them everywhere";
    for (auto* b : {&touch->gas, &touch->brake, &touch->left, &touch->right, &touch->handbrake})
        EXPECT_TRUE((*b)->gameObject().activeInHierarchy());
}

TEST_F(DrivingTest, OnScreenPedalsDriveThePlayersCarWhileHeld) {
    Input::TouchScreen = true;
    auto* controls = vehicle::MobileControls::create()->getComponent<vehicle::MobileControls>();
    selectAndSettle();
    controls->gas->setPressed(true);
    controls->right->setPressed(true);
    h.seconds(2.0);
    EXPECT_GT(controller()->speedKmh(), 15.f);
    EXPECT_GT(yawDegrees(), 5.f);
    controls->gas->setPressed(false);
    controls->right->setPressed(false);
    controls->brake->setPressed(true);
    h.seconds(2.0);
    // Only an upper limit, so a car that has begun to roll backward under the held brake passes
    // too.
    EXPECT_LT(controller()->speedKmh(), 2.f);
    // Hiding the controls lets go of everything.
    controls->brake->setPressed(true);
    controls->gameObject().setActive(false);
    h.frames(1);
    // Read from the car, not the buttons, because a throttle value left there would outlast the
    // hidden controls.
    EXPECT_EQ(controller()->touch.throttle, 0.f);
}

TEST_F(DrivingTest, EngineSoundFollowsSpeedForThePlayersCarOnly) {
    auto* engineSound = car->transform().find("Audio engine")->gameObject().getComponent<AudioSource>();
    ASSERT_NE(engineSound, nullptr);
    h.seconds(0.5);
    EXPECT_FALSE(engineSound->isPlaying()) << "not the player's car yet";
    selectAndSettle();
    EXPECT_TRUE(engineSound->isPlaying());
    // Sampled at rest as a baseline, so the check below depends on the rise in pitch and not on
    // the idle value itself.
    const float idle = engineSound->pitch;
    hold(Key::Up, 3.0);
    EXPECT_GT(engineSound->pitch, idle + 0.3f);
    EXPECT_TRUE(h->audio().mixer().playingCount() >= 1);
}

struct CurveCase {
    float slip, expected;
};
class FrictionCurveTest : public ::testing::TestWithParam<CurveCase> {};

TEST_P(FrictionCurveTest, RisesToTheExtremumAndSettlesOnTheAsymptote) {
    // The peak is 1 at slip 0.4 and the tail 0.5 from slip 0.8, both scaled by the final 2. Slip
    // 0.2 is half way to the peak and gives 0.5 * 2 = 1; slip 0.6 is half way down and gives 0.75
    // * 2 = 1.5.
    const vehicle::WheelFrictionCurve c{0.4f, 1.f, 0.8f, 0.5f, 2.f};
    EXPECT_NEAR(c.evaluate(GetParam().slip), GetParam().expected, 1e-4f);
    EXPECT_NEAR(c.evaluate(-GetParam().slip), GetParam().expected, 1e-4f) << "symmetric";
}

// Slip 5 lies far past the tail's start and shows that the curve stays level: carrying on the fall
// from 2 to 1 would give -9.5 there.
INSTANTIATE_TEST_SUITE_P(Points, FrictionCurveTest,
                         ::testing::Values(CurveCase{0.f, 0.f}, CurveCase{0.2f, 1.f}, CurveCase{0.4f, 2.f},
                                           CurveCase{0.6f, 1.5f}, CurveCase{0.8f, 1.f}, CurveCase{5.f, 1.f}));

}  // namespace
