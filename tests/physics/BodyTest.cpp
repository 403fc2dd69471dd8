/*
 * Checks the rigid body behaviour of World against values worked out by hand. A test typically
 * builds a world, adds bodies, applies a force, setting or pose, advances with step or run, and
 * compares the resulting pose and velocity. Many worlds have zero gravity so that one effect can
 * be measured alone. The expected numbers rest on a step kDt of 1/60 s, so 60 steps make one
 * second. Parameterised tests keep their inputs and expected results in the tables next to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "tests/physics/PhysicsTestUtil.h"

namespace engine::phys::test {
namespace {

// The tolerance applies to each component separately, not to the length of the difference.
void expectNear(Vec3 actual, Vec3 expected, float tol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// Semi-implicit Euler, as the world integrates: v += g dt, then x += v dt.
Vec3 fallDisplacement(Vec3 v0, Vec3 g, int steps) {
    // Step k moves the body by v0 dt + k g dt², and 1 + ... + n is n(n+1)/2. For 30 steps at 10
    // m/s² that is 465 * 10 / 3600 = 1.29 m, not the 1.25 m of the continuous formula, a gap far
    // above the tolerances used.
    float n = float(steps);
    return v0 * (n * kDt) + g * (kDt * kDt * n * (n + 1) / 2);
}

// Gravity for the first 30 steps, then for the next 30.
struct GravityCase {
    Vec3 first;
    Vec3 second;
};

class GravityTest : public testing::TestWithParam<GravityCase> {};

TEST_P(GravityTest, FallsUnderGravityAndFollowsAChangeAtRunTime) {
    GravityCase c = GetParam();
    World w(c.first);
    BodyId b = addBox(w, {0, 10, 0}, Vec3(0.5f), {.angularDrag = 0});
    run(w, 30);
    Vec3 v1 = c.first * (30 * kDt);
    expectNear(w.velocity(b), v1, 1e-3f);
    expectNear(w.pose(b).position, Vec3(0, 10, 0) + fallDisplacement(Vec3(0), c.first, 30), 1e-3f);

    w.setGravity(c.second);
    EXPECT_EQ(w.gravity(), c.second);
    Vec3 before = w.pose(b).position;
    run(w, 30);
    // The speed gained under the first gravity carries over, so v1 is the starting velocity of the
    // second phase. With zero second gravity the body simply coasts.
    expectNear(w.pose(b).position, before + fallDisplacement(v1, c.second, 30), 2e-3f);
}

INSTANTIATE_TEST_SUITE_P(Gravity, GravityTest,
                         testing::Values(GravityCase{{0, -10, 0}, {0, 10, 0}},
                                         GravityCase{{0, -3, 0}, {0, 0, 0}},
                                         GravityCase{{5, 0, 0}, {0, -9.81f, 2}}));

TEST(Gravity, ChangingGravityWakesSleepingBodiesAndSkipsOptedOutOnes) {
    World w({0, -10, 0});
    addGround(w);
    BodyId resting = addBox(w, {0, 0.5f, 0});
    BodyId floating = addBox(w, {3, 5, 0}, Vec3(0.5f), {.useGravity = false});
    run(w, 30);
    // Sleep is forced, so the test does not depend on how long the engine takes to put a resting
    // body to sleep.
    w.sleep(resting);
    ASSERT_TRUE(w.isSleeping(resting));

    w.setGravity({0, 10, 0});
    EXPECT_FALSE(w.isSleeping(resting));
    run(w, 30);
    // Thirty steps of upward gravity lift the box by about 1.29 m, from 0.5 to about 1.79. A body
    // still asleep would stay at 0.5.
    EXPECT_GT(w.pose(resting).position.y, 1.5f);
    EXPECT_NEAR(w.pose(floating).position.y, 5, 1e-5f);
}

TEST(Sleep, ASleepingBodyStaysUntilWokenOrPushed) {
    World w({0, -10, 0});
    BodyId b = addBox(w, {0, 5, 0});
    w.sleep(b);
    run(w, 20);
    EXPECT_FLOAT_EQ(w.pose(b).position.y, 5);
    w.wake(b);
    run(w, 20);
    // Twenty steps of free fall cover 210 * 10 / 3600 = 0.58 m, which ends near 4.42.
    EXPECT_LT(w.pose(b).position.y, 4.5f);

    w.sleep(b);
    w.addForce(b, {0, 0, 1}, ForceMode::Impulse);
    // Checked before any step: the impulse itself must wake the body.
    EXPECT_FALSE(w.isSleeping(b));
}

struct ForceCase {
    ForceMode mode;
    bool atPosition;
    Vec3 expectedVelocity;  // after one step, mass 2, input (4, 0, 0)
    // GoogleTest finds this friend by argument-dependent lookup and uses it to name the parameter
    // in its output instead of dumping raw bytes.
    friend void PrintTo(const ForceCase& c, std::ostream* os) {
        *os << "mode " << int(c.mode) << (c.atPosition ? " at position" : "");
    }
};

class ForceModeTest : public testing::TestWithParam<ForceCase> {};

TEST_P(ForceModeTest, ChangesVelocityAsTheModeSays) {
    ForceCase c = GetParam();
    World w({0, 0, 0});
    BodyId b = addBox(w, {0, 0, 0}, Vec3(0.5f), {.mass = 2, .angularDrag = 0});
    if (c.atPosition)
        w.addForceAtPosition(b, {4, 0, 0}, w.worldCenterOfMass(b), c.mode);
    else
        w.addForce(b, {4, 0, 0}, c.mode);
    // Force and Acceleration act over a time step, so their effect can be read only after one.
    w.step(kDt);
    expectNear(w.velocity(b), c.expectedVelocity, 1e-4f);
    // A push through the centre of mass has no lever arm, so the at-position variants must not
    // cause spin either.
    expectNear(w.angularVelocity(b), Vec3(0), 1e-5f);
}

// For input 4 and mass 2: Force gives 4 / 2 * dt, Acceleration ignores mass and gives 4 * dt,
// Impulse gives 4 / 2 = 2, and VelocityChange gives 4 directly.
INSTANTIATE_TEST_SUITE_P(Forces, ForceModeTest,
                         testing::Values(ForceCase{ForceMode::Force, false, {2 * kDt, 0, 0}},
                                         ForceCase{ForceMode::Acceleration, false, {4 * kDt, 0, 0}},
                                         ForceCase{ForceMode::Impulse, false, {2, 0, 0}},
                                         ForceCase{ForceMode::VelocityChange, false, {4, 0, 0}},
                                         ForceCase{ForceMode::Force, true, {2 * kDt, 0, 0}},
                                         ForceCase{ForceMode::Acceleration, true, {4 * kDt, 0, 0}},
                                         ForceCase{ForceMode::Impulse, true, {2, 0, 0}},
                                         ForceCase{ForceMode::VelocityChange, true, {4, 0, 0}}));

TEST(Forces, AnOffCentreForceSpinsTheBody) {
    World w({0, 0, 0});
    BodyId b = addBox(w, {0, 0, 0}, Vec3(0.5f), {.angularDrag = 0});
    // The force comes first, then the world point. That point lies outside the cube, whose half
    // extent is 0.5, so it need not touch the body.
    w.addForceAtPosition(b, {0, 0, 1}, {1, 0, 0}, ForceMode::Impulse);
    w.step(kDt);
    // Torque r x J = (1,0,0) x (0,0,1) = (0,-1,0); unit cube of 1 kg: I = 1/6.
    expectNear(w.angularVelocity(b), {0, -6, 0}, 1e-3f);
}

struct TorqueCase {
    ForceMode mode;
    Vec3 torque;
    Vec3 expectedSpin;
    friend void PrintTo(const TorqueCase& c, std::ostream* os) { *os << "mode " << int(c.mode); }
};

class TorqueTest : public testing::TestWithParam<TorqueCase> {};

// A 1 x 2 x 3 box of 3 kg: I = (3.25, 2.5, 1.25).
TEST_P(TorqueTest, UsesTheInertiaOfTheSolidShapes) {
    TorqueCase c = GetParam();
    World w({0, 0, 0});
    // The sizes are half extents. A solid box has I = m/12 times the sum of the squares of the
    // other two sides, so about x it is 3/12 * (4 + 9) = 3.25.
    BodyId b = addBox(w, {0, 0, 0}, {0.5f, 1, 1.5f}, {.mass = 3, .angularDrag = 0});
    w.addTorque(b, c.torque, c.mode);
    w.step(kDt);
    expectNear(w.angularVelocity(b), c.expectedSpin, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Torques, TorqueTest,
                         testing::Values(TorqueCase{ForceMode::Impulse, {3.25f, 0, 0}, {1, 0, 0}},
                                         TorqueCase{ForceMode::Impulse, {0, 2.5f, 0}, {0, 1, 0}},
                                         TorqueCase{ForceMode::Impulse, {0, 0, 2.5f}, {0, 0, 2}},
                                         TorqueCase{ForceMode::Force, {0, 0, 1.25f * 60}, {0, 0, 1}},
                                         TorqueCase{ForceMode::VelocityChange, {0, 2, 0}, {0, 2, 0}},
                                         TorqueCase{ForceMode::Acceleration, {0, 0, 60}, {0, 0, 1}}));

TEST(Compound, CentreOfMassAndPrincipalAxesComeFromTheSolidShapes) {
    World w({0, 0, 0});
    Quat tilt = glm::angleAxis(glm::radians(30.f), glm::normalize(Vec3(0, 0, 1)));
    BodyId b = w.createBody({.mass = 2, .angularDrag = 0, .position = {5, 0, 0}, .rotation = tilt});
    // Two equal spheres on a diagonal: the centre of mass sits between them and the inertia tensor
    // is not diagonal in the body frame.
    w.addShape(b, {.geometry = ShapeGeometry::sphere(0.5f), .localPosition = {0, 0, 0}});
    // Equal volumes share the 2 kg equally, which puts the centre of mass at (1, 1, 0) in the body
    // frame.
    w.addShape(b, {.geometry = ShapeGeometry::sphere(0.5f), .localPosition = {2, 2, 0}});
    // By volume this sphere is 216 times one of the others, so counting it would pull the centre
    // of mass almost back to the body origin.
    w.addShape(b, {.geometry = ShapeGeometry::sphere(3), .isTrigger = true});  // no mass

    expectNear(w.pose(b).position, {5, 0, 0}, 1e-5f);
    // A quaternion and its negative describe the same rotation, hence the absolute value.
    EXPECT_NEAR(glm::abs(glm::dot(w.pose(b).rotation, tilt)), 1, 1e-5f);
    expectNear(w.worldCenterOfMass(b), Vec3(5, 0, 0) + tilt * Vec3(1, 1, 0), 1e-4f);

    // About the line through both spheres: I = 2 * (0.4 * 1 * 0.25) = 0.2, a principal axis.
    Vec3 axis = tilt * glm::normalize(Vec3(1, 1, 0));
    // An impulse of 0.2 against an inertia of 0.2 gives 1 rad/s. The spin stays parallel to the
    // torque only along a principal axis, so wrongly derived axes would show up as a sideways
    // component.
    w.addTorque(b, axis * 0.2f, ForceMode::Impulse);
    w.step(kDt);
    expectNear(w.angularVelocity(b), axis, 1e-3f);
}

TEST(Compound, RemovingAShapeMovesTheCentreOfMassButNotThePose) {
    World w({0, 0, 0});
    BodyId b = w.createBody({.position = {0, 1, 0}});
    w.addShape(b, {.geometry = ShapeGeometry::box(Vec3(0.5f))});
    ShapeId far = w.addShape(b, {.geometry = ShapeGeometry::box(Vec3(0.5f)), .localPosition = {4, 0, 0}});
    // Two equal cubes at local x = 0 and x = 4 balance at 2; y = 1 comes from the body's position.
    expectNear(w.worldCenterOfMass(b), {2, 1, 0}, 1e-4f);
    w.removeShape(far);
    expectNear(w.worldCenterOfMass(b), {0, 1, 0}, 1e-4f);
    expectNear(w.pose(b).position, {0, 1, 0}, 1e-5f);
    // Moving the one remaining shape must recompute the centre of mass as well. The glm quaternion
    // constructor takes w first, so this is the identity.
    w.setShapeLocalPose(w.shapes(b)[0], {0, 0, 3}, Quat(1, 0, 0, 0));
    expectNear(w.worldCenterOfMass(b), {0, 1, 3}, 1e-4f);
}

TEST(Compound, ExplicitCentreOfMassOverridesTheShapes) {
    World w({0, 0, 0});
    // The cube alone would put the centre at the origin; the explicit value has to survive the
    // later addShape.
    BodyId b = w.createBody({.centerOfMass = Vec3(0, -1, 0)});
    w.addShape(b, {.geometry = ShapeGeometry::box(Vec3(0.5f))});
    expectNear(w.worldCenterOfMass(b), {0, -1, 0}, 1e-5f);
}

class DragTest : public testing::TestWithParam<float> {};

TEST_P(DragTest, VelocityDecaysExponentiallyPerSecond) {
    float drag = GetParam();
    World w({0, 0, 0});
    BodyId b = addBox(w, {0, 0, 0}, Vec3(0.5f), {.drag = drag});
    w.setVelocity(b, {10, 0, 0});
    run(w, 60);
    // With drag 1 the speed after one second is 10/e = 3.679. Scaling by (1 - drag * dt) at each
    // step would give 3.648, which is outside the tolerance.
    EXPECT_NEAR(w.velocity(b).x, 10 * std::exp(-drag), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Drag, DragTest, testing::Values(0.f, 1.f, 3.f));

TEST(Drag, ChangesAtRunTime) {
    World w({0, 0, 0});
    BodyId b = addBox(w, {0, 0, 0});
    w.setDrag(b, 2);
    EXPECT_EQ(w.drag(b), 2);
    w.setVelocity(b, {0, 0, 5});
    run(w, 30);
    // Half a second at drag 2 gives an exponent of -1.
    EXPECT_NEAR(w.velocity(b).z, 5 * std::exp(-1.f), 1e-3f);
}

struct ExplosionCase {
    Vec3 position;
    float upwards;
    float expectedSpeed;  // impulse 10 on 1 kg, radius 5, centre at the origin
    bool expectLift;
    friend void PrintTo(const ExplosionCase& c, std::ostream* os) { *os << "speed " << c.expectedSpeed; }
};

class ExplosionTest : public testing::TestWithParam<ExplosionCase> {};

TEST_P(ExplosionTest, FallsOffWithDistanceAndStopsAtTheRadius) {
    ExplosionCase c = GetParam();
    World w({0, 0, 0});
    BodyId b = addBox(w, c.position, Vec3(0.2f));
    w.addExplosionForce(b, 10, {0, 0, 0}, 5, c.upwards, ForceMode::Impulse);
    // Read without a step, because an impulse changes the velocity at once.
    Vec3 v = w.velocity(b);
    EXPECT_NEAR(glm::length(v), c.expectedSpeed, 1e-3f);
    // Beyond the radius the velocity is zero and has no direction to compare.
    if (c.expectedSpeed > 0) {
        EXPECT_GT(glm::dot(v, c.position), 0);
    }
    EXPECT_EQ(v.y > 1e-3f, c.expectLift);
}

// The speed is 10 * (1 - d / 5), with d measured to the body's centre: 8 at 1 m, 4 at 3 m, nothing
// at 6 m. The upwards value in the last row tilts the push but leaves its strength at 4.
INSTANTIATE_TEST_SUITE_P(Explosion, ExplosionTest,
                         testing::Values(ExplosionCase{{1, 0, 0}, 0, 8, false},
                                         ExplosionCase{{0, 0, -3}, 0, 4, false},
                                         ExplosionCase{{6, 0, 0}, 0, 0, false},
                                         ExplosionCase{{3, 0, 0}, 1, 4, true}));

TEST(Kinematic, MovePositionPushesADynamicBody) {
    World w({0, -10, 0});
    addGround(w);
    BodyId crate = addBox(w, {0, 0.5f, 0});
    BodyId pusher = addBox(w, {-2, 0.5f, 0}, {0.5f, 0.5f, 1}, {.type = BodyType::Kinematic});
    run(w, 10);
    for (int i = 1; i <= 60; ++i) {
        // The target must be set before the step that carries the body there. Moving 0.05 m in
        // 1/60 s makes the pusher report 3 m/s.
        w.movePosition(pusher, {-2 + 0.05f * float(i), 0.5f, 0});
        w.step(kDt);
        if (i == 30) {
            EXPECT_NEAR(w.velocity(pusher).x, 3, 1e-3f);
        }
    }
    EXPECT_NEAR(w.pose(pusher).position.x, 1, 1e-5f);
    // The pusher's front face ends at 1 + 0.5 = 1.5, so the crate's centre must be near 2 or
    // beyond; 1.9 leaves room for slight overlap.
    EXPECT_GT(w.pose(crate).position.x, 1.9f);
    run(w, 2);
    // Without a new target the kinematic body must stop rather than keep its last speed.
    EXPECT_NEAR(w.velocity(pusher).x, 0, 1e-5f);
}

TEST(Kinematic, FlagStopsAndRestoresDynamics) {
    World w({0, -10, 0});
    BodyId b = addBox(w, {0, 10, 0});
    w.setKinematic(b, true);
    EXPECT_TRUE(w.isKinematic(b));
    run(w, 30);
    EXPECT_FLOAT_EQ(w.pose(b).position.y, 10);
    // A kinematic body ignores the impulse, and it must not be saved up either: released later, it
    // would throw the box upwards and break the final check.
    w.addForce(b, {0, 100, 0}, ForceMode::Impulse);
    EXPECT_EQ(w.velocity(b), Vec3(0));
    w.setKinematic(b, false);
    run(w, 30);
    // The fall from rest covers about 1.29 m, ending near 8.71.
    EXPECT_LT(w.pose(b).position.y, 9);
}

TEST(BodyType, AStaticBodyCanBecomeDynamic) {
    World w({0, -10, 0});
    BodyId b = addBox(w, {0, 10, 0}, Vec3(0.5f), {.type = BodyType::Static});
    run(w, 10);
    EXPECT_FLOAT_EQ(w.pose(b).position.y, 10);
    w.setBodyType(b, BodyType::Dynamic);
    run(w, 10);
    // Ten steps of falling cover 55 * 10 / 3600 = 0.15 m, ending near 9.85.
    EXPECT_LT(w.pose(b).position.y, 9.9f);
}

TEST(Mass, SetMassChangesTheResponse) {
    World w({0, 0, 0});
    BodyId b = addBox(w, {0, 0, 0});
    w.setMass(b, 4);
    EXPECT_EQ(w.mass(b), 4);
    w.addForce(b, {8, 0, 0}, ForceMode::Impulse);
    // 8 / 4 = 2; the default mass of 1 would give 8.
    EXPECT_NEAR(w.velocity(b).x, 2, 1e-5f);
}

TEST(Interpolation, BlendsBetweenTheLastTwoStepsAndSnapsOnTeleport) {
    World w({0, -10, 0});
    BodyId b = addBox(w, {0, 10, 0}, Vec3(0.5f), {.interpolate = true});
    run(w, 5);
    Vec3 before = w.pose(b).position;
    w.addTorque(b, {0, 1, 0}, ForceMode::VelocityChange);
    w.step(kDt);
    Vec3 after = w.pose(b).position;
    // If the two poses were equal, the blending checks below would prove nothing.
    ASSERT_LT(after.y, before.y);
    expectNear(w.interpolatedPose(b, 0).position, before, 1e-5f);
    expectNear(w.interpolatedPose(b, 1).position, after, 1e-5f);
    expectNear(w.interpolatedPose(b, 0.5f).position, (before + after) * 0.5f, 1e-5f);
    Quat halfTurn = w.interpolatedPose(b, 0.5f).rotation;
    // Compared with the actual rotation rather than a constant, so angular drag does not affect
    // the expected half angle.
    EXPECT_NEAR(glm::angle(halfTurn), glm::angle(w.pose(b).rotation) / 2, 1e-4f);

    w.setPose(b, {7, 7, 7}, Quat(1, 0, 0, 0));
    // Factor 0 normally returns the previous step's pose. After a teleport it must return the new
    // one, or the body would be drawn sliding across the gap.
    expectNear(w.interpolatedPose(b, 0).position, {7, 7, 7}, 1e-5f);
}

TEST(Teleport, MovesAtOnceAndKeepsVelocity) {
    World w({0, 0, 0});
    BodyId b = addBox(w, {0, 0, 0});
    w.setVelocity(b, {1, 0, 0});
    w.setPose(b, {0, 5, 0}, glm::angleAxis(1.f, Vec3(0, 1, 0)));
    expectNear(w.pose(b).position, {0, 5, 0}, 1e-6f);
    expectNear(w.velocity(b), {1, 0, 0}, 1e-6f);
    w.step(kDt);
    // Velocity is in world axes, so turning the body about y does not redirect it and the next
    // step still moves along x.
    expectNear(w.pose(b).position, {kDt, 5, 0}, 1e-5f);
}

}  // namespace
}  // namespace engine::phys::test
