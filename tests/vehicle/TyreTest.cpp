/*
 * Checks the tyre model in two stages: first its force functions on hand-computed cases, then a
 * whole car sliding and braking in a simulated world. The tables share one friction curve, and a
 * row's expected force follows from that curve, the load and the force that would stop the wheel's
 * share of the mass within one step. The car tests play fixed inputs, 60 frames to the second, and
 * judge the slip angles, the smoke or the distance covered. The order of the spells matters, as
 * the next begins from the motion the last one left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/components/ParticleSystem.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "tests/support/Ground.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/CarFactory.h"
#include "vehicle/GameController.h"
#include "vehicle/TyreModel.h"
#include "vehicle/WheelCollider.h"

using namespace engine;
namespace tyre = vehicle::tyre;

namespace {

// Peak grip equals the load at slip 0.4 and falls to half the load at slip 0.8, so at 3000 N of
// load the peak is 3000 N and a full slide gives 1500 N.
const vehicle::WheelFrictionCurve kCurve{0.4f, 1.f, 0.8f, 0.5f, 1.f};

// ---------------------------------------------------------------- longitudinal force

struct LongCase {
    const char* name;
    tyre::LongitudinalDemand demand;
    float load;
    float force;  // expected, N
    bool locked, spinning;
};

class LongitudinalTest : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongitudinalTest, ForceFollowsDemandUpToThePeakAndSlidesBeyond) {
    const LongCase& c = GetParam();
    const tyre::LongitudinalForce f = tyre::longitudinal(kCurve, c.load, c.demand);
    EXPECT_NEAR(f.force, c.force, 1.f) << c.name;
    EXPECT_EQ(f.locked, c.locked) << c.name;
    EXPECT_EQ(f.spinning, c.spinning) << c.name;
    EXPECT_LE(std::abs(f.force), kCurve.extremumValue * c.load + 1e-3f) << c.name << ": never above the peak";
}

// A wheel carrying 300 kg at 3000 N of load, 10 m/s, the game's 120 Hz step.
constexpr float kStep = 1.f / 120.f;
// The brake is given without a sign; the result opposes vLong. Stopping 300 kg from 10 m/s in one
// step would take 300 * 10 * 120 = 360000 N, so that limit plays no part in the rows at 10 m/s.
tyre::LongitudinalDemand demand(float drive, float brake, float vLong = 10.f, bool abs = false,
                                float traction = 0.f) {
    return {.driveForce = drive,
            .brakeForce = brake,
            .vLong = vLong,
            .massShare = 300.f,
            .dt = kStep,
            .abs = abs,
            .traction = traction};
}

// Slip grows by 0.4 for each 3000 N asked for beyond the peak, and over that stretch grip falls
// from 1 to 0.5 by 3t² - 2t³. With t = 0.25 that is 0.15625 of the way, so 3000 * (1 - 0.5 *
// 0.15625) = 2765.6 N. A brake of 9000 N lands at slip 1.2, past 0.8, hence 1500 N.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongitudinalTest,
    ::testing::Values(
        LongCase{"rolling", demand(0, 0), 3000, 0, false, false},
        LongCase{"gentle drive passes whole", demand(1500, 0), 3000, 1500, false, false},
        LongCase{"drive at the peak", demand(3000, 0), 3000, 3000, false, false},
        // 1.5x the peak: slip 0.4 + 0.5 * 0.4 = 0.6, half way down the curve: 0.75 of the load.
        LongCase{"wheelspin", demand(4500, 0), 3000, 2250, false, true},
        LongCase{"traction control holds the peak", demand(4500, 0, 10, false, 1), 3000, 3000, false, false},
        // Half of the 1500 N beyond the peak is cut: slip 0.5, a quarter down the curve's smooth fall.
        LongCase{"half traction control", demand(4500, 0, 10, false, 0.5f), 3000, 2765.6f, false, true},
        LongCase{"brake below the peak", demand(0, 2000), 3000, -2000, false, false},
        LongCase{"brake opposes reverse", demand(0, 2000, -10), 3000, 2000, false, false},
        LongCase{"hard brake locks", demand(0, 9000), 3000, -1500, true, false},
        LongCase{"abs holds the peak", demand(0, 9000, 10, true), 3000, -3000, false, false},
        // At 0.04 m/s the brake needs only 300 kg x 0.04 x 120 = 1440 N to stop: no push backwards.
        LongCase{"brake never reverses", demand(0, 9000, 0.04f), 3000, -1440, false, false},
        LongCase{"no load no force", demand(3000, 0), 0, 0, false, false}),
    [](const auto& info) {
        // gtest takes only letters, digits and underscores in these names. isalnum needs a
        // non-negative value, hence the cast.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// ---------------------------------------------------------------- lateral force and helpers

struct LatCase {
    // A massShare of 1e6 in the table lifts the stop-in-one-step limit out of the way (1e6 * 4 *
    // 120 N at 4 m/s), so such a row shows the curve alone.
    float vLong, vLat, load, massShare;
    float force;
};
class LateralTest : public ::testing::TestWithParam<LatCase> {};

TEST_P(LateralTest, OpposesTheSlideAlongTheCurveWithoutOvershooting) {
    const LatCase& c = GetParam();
    const float angle = tyre::slipAngle(c.vLong, c.vLat);
    const float fy = tyre::lateral(kCurve, c.load, angle, c.vLat, c.massShare, kStep);
    EXPECT_NEAR(fy, c.force, 1.f);
    // With no slide the force is 0 and the strict comparison would fail.
    if (c.vLat != 0) {
        EXPECT_LT(fy * c.vLat, 0.f) << "against the slide";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateralTest,
    ::testing::Values(LatCase{10, 0, 3000, 300, 0},
                      // atan(0.4) = 0.3805 rad: 0.951 of the peak, under the curve's extremum.
                      LatCase{10, 4, 3000, 1e6f, -2854},
                      LatCase{-10, 4, 3000, 1e6f, -2854},  // reversing slides the same
                      LatCase{10, -4, 3000, 1e6f, 2854},
                      // 63 degrees: past the asymptote slip, 0.5 of the load.
                      LatCase{10, 20, 3000, 1e6f, -1500},
                      // A light wheel slowly sliding: capped at stopping the slide in one step,
                      // 4 kg x 0.05 m/s x 120 Hz = 24 N (the curve alone would give 37.5 N).
                      LatCase{10, 0.05f, 3000, 4, -24},
                      // Standing still: low speed floored at 0.5 m/s, so a tiny creep is not a huge angle.
                      LatCase{0, 0.1f, 3000, 1e6f, -1000.f * std::atan2(0.1f, 0.5f) / 0.4f * 3.f}));

TEST(TyreHelpers, FrictionCircleAndMassShareUnderAnyGravity) {
    float fx = 3000, fy = 4000;
    // The pair is 5000 N long, so both parts are halved and the direction stays.
    tyre::limitToCircle(fx, fy, 2500);
    EXPECT_NEAR(fx, 1500, 0.1f);
    EXPECT_NEAR(fy, 2000, 0.1f);
    float gx = 100, gy = -100;
    tyre::limitToCircle(gx, gy, 1000);
    EXPECT_EQ(gx, 100) << "inside the circle: unchanged";

    // The share is load / |gravity|, capped at the whole mass: 405 / 1.62 = 250 kg, while 2500 /
    // 1.62 = 1543 is cut to 1000. Without gravity there is nothing to divide by and the whole mass
    // is taken.
    struct Case {
        float mass, load, gravity, share;
    } cases[] = {{1000, 2500, 10, 250},  {1000, 2500, 1.62f, 1000}, {1000, 405, 1.62f, 250},
                 {1000, 2500, -10, 250}, {1000, 99999, 10, 1000},   {1000, 2500, 0, 1000}};
    for (const Case& c : cases)
        EXPECT_NEAR(tyre::massShare(c.mass, c.load, c.gravity), c.share, 0.5f)
            << c.mass << " kg, " << c.load << " N, g " << c.gravity;
}

// ---------------------------------------------------------------- whole car

class SlideTest : public ::testing::Test {
protected:
    void SetUp() override { make({}); }
    void make(const vehicle::CarDesign& design) {
        World::BuildScope scope(h.world());
        testing_support::addFlatGround();
        car = h->instantiate(vehicle::makeCarPrefab(design), {0, 0.05f, 0}, Quat(1, 0, 0, 0));
    }
    vehicle::CarController* controller() { return car->getComponent<vehicle::CarController>(); }
    // The handling a drift scene gives the player's car.
    void driftSetup() {
        auto* c = controller();
        c->steering.driftHelp = 1;
        c->steering.abs = 0;
        c->steering.tractionControl = 0;
        // The driven wheels get less side grip, 1.1 at the peak falling to 0.3, against 1.4
        // falling to 1.0, so the driven axle slides more easily, be it front or rear.
        for (auto& w : c->wheels) {
            w.collider->forwardFriction = w.drive ? vehicle::WheelFrictionCurve{0.4f, 1.4f, 0.8f, 1.2f, 1}
                                                  : vehicle::WheelFrictionCurve{0.4f, 1.6f, 0.8f, 0.8f, 1};
            w.collider->sidewaysFriction = w.drive ? vehicle::WheelFrictionCurve{0.3f, 1.1f, 0.6f, 0.3f, 1}
                                                   : vehicle::WheelFrictionCurve{0.4f, 1.4f, 0.8f, 1.0f, 1};
        }
    }
    // The inputs are written again before each frame, and externalInput is left true on return.
    // With seconds = 0 no frame runs and the call just takes over the inputs, which the braking
    // test uses.
    void drive(float throttle, float steer, bool handbrake, double seconds,
               std::vector<float>* slips = nullptr) {
        auto* c = controller();
        c->externalInput = true;
        const int frames = static_cast<int>(seconds * 60);
        for (int i = 0; i < frames; ++i) {
            c->throttleInput = throttle;
            c->steerInput = steer;
            c->handbrakeInput = handbrake;
            c->brakeInput = 0;
            h.frames(1);
            if (slips) slips->push_back(c->slipAngleDegrees());
        }
    }
    testing_support::Harness h;
    GameObject* car = nullptr;
};

// Rear drive (the default design) and a light front-drive hatch.
class SlideDriveTest : public SlideTest, public ::testing::WithParamInterface<bool> {
protected:
    // Replaces the base SetUp rather than calling it, so that one ground and one car are made,
    // from the design chosen here.
    void SetUp() override {
        vehicle::CarDesign d;
        if (GetParam()) {
            d.frontDrive = true;
            d.rearDrive = false;
            d.mass = 1050;
            d.maxMotorTorque = 1500;
            d.bodySize = {1.7f, 0.7f, 3.9f};
        }
        make(d);
    }
};

TEST_P(SlideDriveTest, AHandbrakeThrowHoldsASteadySlideAndRecovers) {
    vehicle::GameController::get().selectPlayerCar(controller());
    driftSetup();
    h.seconds(0.5);
    drive(1, 0, false, 4.0);
    ASSERT_GT(glm::length(controller()->rigidbody()->velocity()), 12.f) << "at speed before the throw";
    std::vector<float> slips;
    // A negative steer is left, and the slip angle is expected to be positive for it. The second
    // of settling is left out of `slips`, which then holds 150 samples.
    drive(0.6f, -1, true, 0.6);              // thrown left with the handbrake
    drive(0.8f, -0.6f, false, 1.0);          // settling
    drive(0.8f, -0.6f, false, 2.5, &slips);  // held on the throttle
    const auto [lo, hi] = std::minmax_element(slips.begin(), slips.end());
    EXPECT_GT(*lo, 25.f) << "sideways for the whole 2.5 s";
    EXPECT_LT(*hi, 60.f);
    EXPECT_LT(*hi - *lo, 6.f) << "at a steady angle";
    EXPECT_GT(glm::length(controller()->rigidbody()->velocity()), 6.f) << "still fast enough to score";

    // The sliding tyres smoke; the shared smoke holds no more than its pool.
    const GameObject* smoke = h->find("TyreSmoke");
    ASSERT_TRUE(smoke);
    const auto* ps = smoke->getComponent<ParticleSystem>();
    EXPECT_GT(ps->aliveCount(), 20u);
    EXPECT_LE(ps->aliveCount(), ps->capacity);

    std::vector<float> after;
    drive(0.2f, 0, false, 3.0, &after);
    EXPECT_LT(std::abs(after.back()), 3.f) << "straight again";
    // A swing past straight of up to 10 degrees is allowed on the way back.
    EXPECT_GT(*std::min_element(after.begin(), after.end()), -10.f) << "without spinning the other way";
    EXPECT_GT(car->transform().up().y, 0.95f);
}

INSTANTIATE_TEST_SUITE_P(Drives, SlideDriveTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FrontDrive" : "RearDrive"; });

TEST_F(SlideTest, RollingTyresDoNotSmoke) {
    vehicle::GameController::get().selectPlayerCar(controller());
    h.seconds(0.5);
    drive(0.5f, 0.3f, false, 4.0);
    const GameObject* smoke = h->find("TyreSmoke");
    // Both outcomes count: the smoke object was not made at all, or it exists with no live
    // particle.
    EXPECT_TRUE(!smoke || smoke->getComponent<ParticleSystem>()->aliveCount() == 0);
}

TEST_F(SlideTest, WithoutDriftHelpTheSameThrowDoesNotHoldItsAngle) {
    vehicle::GameController::get().selectPlayerCar(controller());
    driftSetup();
    // Has to come after driftSetup, which sets it to 1.
    controller()->steering.driftHelp = 0;
    h.seconds(0.5);
    drive(1, 0, false, 4.0);
    std::vector<float> slips;
    drive(0.6f, -1, true, 0.6);
    drive(0.8f, -0.6f, false, 3.5, &slips);
    // The first 60 samples are the second of settling, which the test above spends in a spell of
    // its own; 150 remain, as many as there.
    const auto [lo, hi] = std::minmax_element(slips.begin() + 60, slips.end());
    EXPECT_TRUE(*lo < 25.f || *hi - *lo > 6.f) << "the aid is what holds the slide";
}

// Grip is proportional to load, so under the moon's gravity a car needs about six times the distance
// to stop: the tyres follow the world's gravity, the hub's slider included.
TEST_F(SlideTest, BrakingDistanceFollowsTheWorldsGravity) {
    vehicle::GameController::get().selectPlayerCar(controller());
    auto stopDistance = [&](float g) {
        h->physics().setGravity({0, -g, 0});
        controller()->rigidbody()->setPosition({0, 0.05f, 0});
        controller()->rigidbody()->setRotation(Quat(1, 0, 0, 0));
        controller()->rigidbody()->setVelocity({0, 0, 15});
        controller()->rigidbody()->setAngularVelocity({0, 0, 0});
        // A few frames on the wheels before the start is measured, as the car has just been set
        // down with a new speed and gravity.
        h.frames(3);
        const float z0 = car->transform().position().z;
        drive(0, 0, false, 0.f);
        auto* c = controller();
        // Ends at 0.3 m/s, or after 30 s so that a car that does not slow down cannot hang the
        // test.
        for (int i = 0; i < 60 * 30 && glm::length(c->rigidbody()->velocity()) > 0.3f; ++i) {
            c->brakeInput = 1;
            c->throttleInput = 0;
            h.frames(1);
        }
        return car->transform().position().z - z0;
    };
    const float earth = stopDistance(10.f);
    const float moon = stopDistance(1.62f);
    EXPECT_GT(earth, 5.f);
    EXPECT_LT(earth, 25.f);
    // At equal grip the ratio is 10 / 1.62 = 6.2; the limits leave room to both sides.
    EXPECT_GT(moon / earth, 4.f);
    EXPECT_LT(moon / earth, 8.f);
}

}  // namespace
