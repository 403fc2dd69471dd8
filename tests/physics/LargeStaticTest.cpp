#include <gtest/gtest.h>

#include "engine/physics/World.h"

using namespace engine;
using namespace engine::phys;

namespace {

struct LargeCase {
    float halfExtent;
    Vec3 localOffset;  // a shape offset makes the static body a compound
};
class LargeStaticTest : public ::testing::TestWithParam<LargeCase> {};

// Rays straight down onto ground boxes from 20 m to 2 km across must hit the top face exactly; a convex
// box that large is off by decimetres and misses now and then.
TEST_P(LargeStaticTest, RaysHitTheTopFaceExactlyEverywhere) {
    const auto c = GetParam();
    World w;
    const BodyId b = w.createBody({.type = BodyType::Static, .position = Vec3(0, -0.5f, 0) - c.localOffset});
    ShapeDesc d;
    d.geometry = ShapeGeometry::box({c.halfExtent, 0.5f, c.halfExtent});
    d.localPosition = c.localOffset;
    d.userData = 7;
    ASSERT_TRUE(w.addShape(b, d));
    for (float x = -c.halfExtent * 0.95f; x < c.halfExtent; x += c.halfExtent * 0.173f) {
        for (float z : {-0.37f * c.halfExtent, 0.f, 0.81f * c.halfExtent}) {
            auto hit = w.raycast({x, 0.5f, z}, {0, -1, 0}, 0.6f);
            ASSERT_TRUE(hit) << "x=" << x << " z=" << z;
            EXPECT_NEAR(hit->distance, 0.5f, 1e-3f);
            EXPECT_EQ(hit->userData, 7u) << "the hit names the shape";
            EXPECT_NEAR(hit->normal.y, 1.f, 1e-4f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeStaticTest,
                         ::testing::Values(LargeCase{10, {0, 0, 0}}, LargeCase{100, {0, 0, 0}},
                                           LargeCase{1000, {0, 0, 0}}, LargeCase{1000, {3, -0.5f, 2}}));

TEST(LargeStaticBodyTest, ADynamicBoxRestsOnLargeGroundAndBodyTypeSwitchKeepsShapes) {
    World w;
    const BodyId ground = w.createBody({.type = BodyType::Static});
    ShapeDesc g;
    g.geometry = ShapeGeometry::box({800, 0.5f, 800});
    g.localPosition = {0, -0.5f, 0};
    w.addShape(ground, g);
    const BodyId box = w.createBody({.position = {40, 2, -30}});
    w.addShape(box, {.geometry = ShapeGeometry::box({0.5f, 0.5f, 0.5f})});
    for (int i = 0; i < 200; ++i) w.step(1 / 50.f);
    EXPECT_NEAR(w.pose(box).position.y, 0.5f, 0.02f);
    // Static -> dynamic rebuilds the mesh as a convex box again (a mesh cannot move).
    w.setBodyType(ground, BodyType::Kinematic);
    auto hit = w.raycast({0, 5, 0}, {0, -1, 0}, 10.f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->body, ground);
}

}  // namespace

namespace {

TEST(LargeStaticBodyTest, ContactsWithAnOffsetLargeGroundNameItsShape) {
    World w;
    const BodyId ground = w.createBody({.type = BodyType::Static});
    ShapeDesc g;
    g.geometry = ShapeGeometry::box({300, 0.5f, 300});
    g.localPosition = {0, -0.5f, 0};  // a compound with one mesh child
    g.userData = 42;
    w.addShape(ground, g);
    const BodyId ball = w.createBody({.position = {17, 1, -9}});
    w.addShape(ball, {.geometry = ShapeGeometry::sphere(0.5f), .userData = 5});
    bool entered = false;
    for (int i = 0; i < 100 && !entered; ++i) {
        w.step(1 / 50.f);
        for (const auto& e : w.events())
            if (e.kind == ContactEventKind::CollisionEnter) {
                entered = true;
                const bool groundIsA = e.a.shapeUserData == 42;
                EXPECT_EQ(groundIsA ? e.b.shapeUserData : e.a.shapeUserData, 5u);
                EXPECT_TRUE(groundIsA || e.b.shapeUserData == 42);
            }
    }
    EXPECT_TRUE(entered);
}

}  // namespace
