/*
 * Checks how shapes give a body its resting height, mass centre, visibility to rays and friction,
 * and that these follow when a shape is edited or switched off. Tests that need contact let run()
 * settle or slide the body and compare its pose with a height or distance worked out from the
 * geometry. The body origin is what is measured, so a shape's local offset shifts the expected
 * value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "tests/physics/PhysicsTestUtil.h"

namespace engine::phys::test {
namespace {

struct RestCase {
    const char* name;
    ShapeDesc shape;
    float restHeight;  // of the body origin on the ground
    friend void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }
};

class ShapeRestTest : public testing::TestWithParam<RestCase> {};

TEST_P(ShapeRestTest, RestsOnTheGroundAtItsGeometricHeight) {
    World w({0, -10, 0});
    addGround(w);
    // Dropped from y = 2; the angular drag damps rocking so that the body is still after 2.5 s.
    BodyId b = w.createBody({.angularDrag = 1, .position = {0, 2, 0}});
    w.addShape(b, GetParam().shape);
    run(w, 150);
    EXPECT_NEAR(w.pose(b).position.y, GetParam().restHeight, 0.02f);
}

std::vector<Vec3> cubePoints(float h) {
    std::vector<Vec3> pts;
    for (int i = 0; i < 8; ++i) pts.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
    return pts;
}

// An upright capsule rests at half its full length, 1.2 / 2 = 0.6, and a lying one at its radius.
// The convex cube sits 1 cm above its 0.4 half size. The offset box hangs 1 m below the origin, so
// 1 + 0.25 = 1.25.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeRestTest,
    testing::Values(RestCase{"Box", {.geometry = ShapeGeometry::box({1, 0.25f, 1})}, 0.25f},
                    RestCase{"Sphere", {.geometry = ShapeGeometry::sphere(0.3f)}, 0.3f},
                    RestCase{"UprightCapsule", {.geometry = ShapeGeometry::capsule(0.2f, 1.2f, 1)}, 0.6f},
                    RestCase{"LyingCapsuleX", {.geometry = ShapeGeometry::capsule(0.2f, 1.2f, 0)}, 0.2f},
                    RestCase{"LyingCapsuleZ", {.geometry = ShapeGeometry::capsule(0.2f, 1.2f, 2)}, 0.2f},
                    RestCase{"ConvexCube", {.geometry = ShapeGeometry::convex(cubePoints(0.4f))}, 0.41f},
                    RestCase{"OffsetBox",
                             {.geometry = ShapeGeometry::box({1, 0.25f, 1}), .localPosition = {0, -1, 0}},
                             1.25f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Shapes, GeometryAndPoseChangeAtRunTime) {
    World w({0, -10, 0});
    addGround(w);
    BodyId b = addBox(w, {0, 0.5f, 0});
    ShapeId s = w.shapes(b)[0];
    // Lets the first contact be reported here, so that it is not among the events collected after
    // the resize.
    run(w, 30);
    // The half size doubles in place, leaving the box 0.5 m deep in the ground; the solver has to
    // lift it to y = 1.
    w.setShapeGeometry(s, ShapeGeometry::box(Vec3(1)));
    // The rebuilt compound keeps touching the ground: no exit and re-enter.
    std::vector<ContactEvent> events = run(w, 60);
    EXPECT_TRUE(events.empty());
    EXPECT_NEAR(w.pose(b).position.y, 1, 0.02f);
    // Raised by its own half size, the box has its bottom at the body origin, which therefore
    // comes to rest at 0.
    w.setShapeLocalPose(s, {0, 1, 0}, Quat(1, 0, 0, 0));
    run(w, 90);
    EXPECT_NEAR(w.pose(b).position.y, 0, 0.02f);
}

TEST(Shapes, ADisabledShapeNeitherCollidesNorWeighs) {
    World w({0, 0, 0});
    BodyId b = w.createBody({.position = {0, 1, 0}});
    w.addShape(b, {.geometry = ShapeGeometry::box(Vec3(0.25f))});
    ShapeId wide =
        w.addShape(b, {.geometry = ShapeGeometry::box({3, 0.25f, 3}), .localPosition = {0, 0.5f, 0}});
    // Volumes 0.125 and 18 m^3: the centre of mass sits almost at the wide plate.
    EXPECT_NEAR(w.worldCenterOfMass(b).y, 1 + 0.5f * (18 / 18.125f), 1e-4f);
    // At z = 2 the ray passes the small box and can meet only the wide plate, so it shows whether
    // that plate is enabled.
    ASSERT_TRUE(w.raycast({0, 5, 2}, {0, -1, 0}, 10));
    w.setShapeEnabled(wide, false);
    EXPECT_NEAR(w.worldCenterOfMass(b).y, 1, 1e-4f);
    EXPECT_FALSE(w.raycast({0, 5, 2}, {0, -1, 0}, 10));
    w.setShapeEnabled(wide, true);
    EXPECT_TRUE(w.raycast({0, 5, 2}, {0, -1, 0}, 10));
}

class FrictionTest : public testing::TestWithParam<float> {};

// A box on a 20 degree incline of friction 1: it holds when sqrt(friction * 1) beats tan(20) = 0.36,
// else slides 0.5 * g * (sin 20 - mu cos 20) * t^2 in the second.
TEST_P(FrictionTest, EachShapeKeepsItsOwnFriction) {
    float friction = GetParam();
    World w({0, -10, 0});
    Quat tilt = glm::angleAxis(glm::radians(20.f), Vec3(0, 0, 1));
    BodyId ramp = w.createBody({.type = BodyType::Static, .rotation = tilt});
    w.addShape(ramp, {.geometry = ShapeGeometry::box({10, 0.5f, 10}), .friction = 1});
    // The ramp's half thickness plus the box's is 1 m along the tilted normal, so the box starts
    // just touching, with no drop.
    BodyId b = w.createBody({.position = tilt * Vec3(0, 1, 0), .rotation = tilt});
    // A second, frictionless shape on the same body must not change the contact's friction.
    w.addShape(b, {.geometry = ShapeGeometry::box(Vec3(0.5f)), .friction = friction});
    w.addShape(b, {.geometry = ShapeGeometry::sphere(0.2f), .localPosition = {0, 1, 0}, .friction = 0});
    run(w, 60);
    float slid = glm::length(w.pose(b).position - tilt * Vec3(0, 1, 0));
    float mu = std::sqrt(friction);
    float slope = glm::radians(20.f);
    // Friction 0 gives 5 * 0.342 = 1.71 m; 0.05 gives mu = 0.224 and 5 * (0.342 - 0.210) = 0.66 m.
    // Friction 1 makes the term negative, and max() turns that into a box that holds.
    float expected = std::max(0.f, 0.5f * 10 * (std::sin(slope) - mu * std::cos(slope)));
    EXPECT_NEAR(slid, expected, 0.05f + 0.05f * expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FrictionTest, testing::Values(0.f, 0.05f, 1.f));

}  // namespace
}  // namespace engine::phys::test
