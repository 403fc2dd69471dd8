/*
 * Checks poses, angles, parenting, aiming and path lookup on live objects. Most cases set a pose
 * through one accessor and read it back through another, comparing with a small tolerance. The
 * expected numbers take +Z as forward, +X as right, +Y as up and angles in degrees, with a
 * positive yaw turning +Z toward +X.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

void expectVec(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class TransformTest : public ::testing::Test {
protected:
    testing_support::Harness h;
};

TEST_F(TransformTest, WorldPoseComposesThroughParents) {
    auto* p = GameObject::create("p");
    p->transform().setPosition({10, 0, 0});
    p->transform().setEulerAngles({0, 90, 0});
    auto* c = GameObject::create("c", &p->transform());
    c->transform().setLocalPosition({0, 0, 2});  // 2 m ahead of the parent
    // The parent's yaw of 90 turns local +Z into world +X, so (0, 0, 2) becomes (2, 0, 0), added
    // to (10, 0, 0).
    expectVec(c->transform().position(), {12, 0, 0});
    expectVec(c->transform().forward(), {1, 0, 0});
    c->transform().setPosition({10, 5, -3});
    // The world offset from the parent is (0, 5, -3). Local +X points along world -Z, so the -3
    // comes back as 3 on local x.
    expectVec(c->transform().localPosition(), {3, 5, 0});
}

TEST_F(TransformTest, YawTurnsRightInALeftHandedWorld) {
    auto* o = GameObject::create("o");
    o->transform().setEulerAngles({0, 90, 0});
    expectVec(o->transform().forward(), {1, 0, 0});
    expectVec(o->transform().right(), {0, 0, -1});
    expectVec(o->transform().up(), {0, 1, 0});
}

struct EulerCase {
    Vec3 in, out;
};
class EulerTest : public TransformTest, public ::testing::WithParamInterface<EulerCase> {};

TEST_P(EulerTest, EulerAnglesRoundTripIntoZeroTo360) {
    auto* o = GameObject::create("o");
    o->transform().setEulerAngles(GetParam().in);
    const Vec3 e = o->transform().eulerAngles();
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(e[i], 0.f);
        EXPECT_LT(e[i], 360.f);
    }
    // Looser than the default tolerance, because the angles go through a rotation and back.
    expectVec(e, GetParam().out, 1e-2f);
}

// Negative and large angles wrap by whole turns: -20 gives 340, 400 gives 40 and -5 gives 355. An
// input of 360 has to give 0, as the range leaves out its upper end.
INSTANTIATE_TEST_SUITE_P(Angles, EulerTest,
                         ::testing::Values(EulerCase{{0, 0, 0}, {0, 0, 0}},
                                           EulerCase{{0, -90, 0}, {0, 270, 0}},
                                           EulerCase{{30, 45, 10}, {30, 45, 10}},
                                           EulerCase{{-20, 400, -5}, {340, 40, 355}},
                                           EulerCase{{0, 360, 0}, {0, 0, 0}}));

TEST_F(TransformTest, ReparentKeepsWorldPoseAndRefusesCycles) {
    auto* a = GameObject::create("a");
    auto* b = GameObject::create("b");
    a->transform().setPosition({1, 2, 3});
    b->transform().setPosition({5, 0, 0});
    b->transform().setEulerAngles({0, 180, 0});
    // To stay in place, a needs a new local position: the offset (-4, 2, 3) seen from a parent
    // turned by 180 is (4, 2, -3).
    a->transform().setParent(&b->transform());
    expectVec(a->transform().position(), {1, 2, 3});
    b->transform().setParent(&a->transform());  // would be a cycle
    EXPECT_EQ(b->transform().parent(), nullptr);
    // The refused call must also leave the existing link alone, so a is still b's child.
    EXPECT_EQ(b->transform().childCount(), 1u);
}

TEST_F(TransformTest, LookAtPointsForwardAtTheTarget) {
    auto* o = GameObject::create("o");
    o->transform().setPosition({0, 0, 0});
    o->transform().lookAt({3, 0, 3});
    expectVec(o->transform().forward(), glm::normalize(Vec3(1, 0, 1)));
    // The direction is parallel to the world's up axis, where a cross product of the two is zero
    // and cannot be normalised.
    o->transform().lookAt({0, 10, 0});  // straight up: no NaN
    const Vec3 f = o->transform().forward();
    EXPECT_FALSE(std::isnan(f.x));
    expectVec(f, {0, 1, 0});
}

TEST_F(TransformTest, VersionChangesWhenAnAncestorMoves) {
    auto* p = GameObject::create("p");
    auto* c = GameObject::create("c", &p->transform());
    // Nothing touches the child itself, yet its world pose changes with the parent. Only
    // inequality is checked, so the size of the change in version does not matter.
    const auto v = c->transform().version();
    p->transform().setPosition({1, 0, 0});
    EXPECT_NE(c->transform().version(), v);
}

TEST_F(TransformTest, FindWalksNamedChildren) {
    auto* root = GameObject::create("root");
    auto* a = GameObject::create("a", &root->transform());
    auto* b = GameObject::create("b", &a->transform());
    EXPECT_EQ(root->transform().find("a/b"), &b->transform());
    // Each path segment names a direct child of the one before, so a grandchild is not found by
    // its bare name.
    EXPECT_EQ(root->transform().find("b"), nullptr);
}

}  // namespace
