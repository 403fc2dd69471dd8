/*
 * Exercises World's joints: when they break under load, which motions they free, lock or limit,
 * how they tie two bodies together, and when they vanish or are refused. Each test builds its own
 * World, lets run() or a hand-written loop step it, then reads poses, contact events, joint
 * validity or the captured log. The expected numbers come from hand-worked mechanics with gravity
 * 10, so masses, anchors and limits must be changed together with the bounds checked against them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "engine/base/Log.h"
#include "tests/physics/PhysicsTestUtil.h"

namespace engine::phys::test {
namespace {

// A threshold no finite load exceeds, so a case can switch off one of the two checks and test the
// other alone.
constexpr float kInf = std::numeric_limits<float>::infinity();

struct BreakCase {
    const char* name;
    // At {1, 0, 0} the weight hangs on a 1 m arm, so the joint carries 20 N and also 20 N m.
    Vec3 anchor;  // in the body's frame; gravity pulls 20 N on the 2 kg body
    float breakForce;
    float breakTorque;
    bool breaks;
    friend void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }
};

class JointBreakTest : public testing::TestWithParam<BreakCase> {};

TEST_P(JointBreakTest, BreaksOnlyWhenTheLoadExceedsTheThreshold) {
    const BreakCase& c = GetParam();
    World w({0, -10, 0});
    BodyId weight = addBox(w, {0, 5, 0}, Vec3(0.25f), {.mass = 2, .userData = 42});
    // With b left unset the joint holds the body to the world, which is why the event's b side is
    // null below.
    JointId joint = w.createJoint(
        {.a = weight, .anchor = c.anchor, .breakForce = c.breakForce, .breakTorque = c.breakTorque});
    ASSERT_TRUE(w.isValid(joint));

    // One second: a weight released early falls about 0.5 * 10 * 1² = 5 m, well past the y < 2
    // checked at the end.
    std::vector<ContactEvent> events = run(w, 60);
    if (!c.breaks) {
        EXPECT_EQ(countKind(events, ContactEventKind::JointBreak), 0);
        EXPECT_TRUE(w.isValid(joint));
        EXPECT_NEAR(w.pose(weight).position.y, 5, 0.05f);
        return;
    }
    // Must be an ASSERT: findKind returns null without a match, and the next line dereferences it.
    ASSERT_EQ(countKind(events, ContactEventKind::JointBreak), 1);
    const ContactEvent& e = *findKind(events, ContactEventKind::JointBreak);
    EXPECT_EQ(e.joint, joint);
    EXPECT_EQ(e.a.body, weight);
    EXPECT_EQ(e.a.bodyUserData, 42u);
    EXPECT_TRUE(e.b.body.isNull());
    // The load at the breaking step, as measured: over the threshold that broke the joint.
    EXPECT_TRUE(glm::length(e.force) > c.breakForce || glm::length(e.torque) > c.breakTorque);
    // Held at its centre, the weight has no lever arm: the load is 2 kg * 10 = 20 N and no torque.
    if (c.anchor == Vec3(0)) {
        EXPECT_NEAR(glm::length(e.force), 20, 1);
        EXPECT_NEAR(glm::length(e.torque), 0, 0.1f);
    }
    EXPECT_FALSE(w.isValid(joint));
    EXPECT_LT(w.pose(weight).position.y, 2);  // fell once released
}

// The finite thresholds are half or twice the load of 20, leaving a wide margin for solver error.
INSTANTIATE_TEST_SUITE_P(Joints, JointBreakTest,
                         testing::Values(BreakCase{"ForceBelowLoad", {0, 0, 0}, 10, kInf, true},
                                         BreakCase{"ForceAboveLoad", {0, 0, 0}, 40, kInf, false},
                                         BreakCase{"TorqueBelowLoad", {1, 0, 0}, kInf, 10, true},
                                         BreakCase{"TorqueAboveLoad", {1, 0, 0}, kInf, 40, false},
                                         BreakCase{"OffsetForceOnlyCheck", {1, 0, 0}, 40, kInf, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SwingCase {
    const char* name;
    JointAxis swing;  // about the joint X axis
    float minAngle;
    float maxAngle;
    friend void PrintTo(const SwingCase& c, std::ostream* os) { *os << c.name; }
};

class JointMotionTest : public testing::TestWithParam<SwingCase> {};

// A 1 m pendulum hung from the world and kicked sideways at 3 m/s; a free swing peaks near 52
// degrees (the box turns with it). The largest swing angle is measured.
TEST_P(JointMotionTest, AngularMotionFreeLockedOrLimited) {
    const SwingCase& c = GetParam();
    World w({0, -10, 0});
    BodyId bob = addBox(w, {0, -1, 0}, Vec3(0.5f), {.angularDrag = 0});
    // The anchor lies 1 m above the box centre, at the world origin, so the length of the position
    // is the pendulum's length.
    JointDesc d{.a = bob, .anchor = {0, 1, 0}};
    d.angular[0] = c.swing;
    w.createJoint(d);
    // The kick is linear only; the joint turns part of it into spin. For this 1 m cube the rate is
    // 3 / (1 + 1/6) = 2.57 rad/s, so 1 - cos(peak) = 7/6 * 2.57² / 20 = 0.386, about 52 degrees.
    w.setVelocity(bob, {0, 0, 3});
    float maxAngle = 0;
    for (int i = 0; i < 60; ++i) {
        w.step(kDt);
        Vec3 p = w.pose(bob).position;
        // Measured from straight down, with abs() so that a swing to either side counts.
        maxAngle = std::max(maxAngle, glm::degrees(std::atan2(std::abs(p.z), -p.y)));
        EXPECT_NEAR(glm::length(p), 1, 0.03f);  // the linear axes stay locked
    }
    EXPECT_GE(maxAngle, c.minAngle);
    EXPECT_LE(maxAngle, c.maxAngle);
}

INSTANTIATE_TEST_SUITE_P(
    Joints, JointMotionTest,
    testing::Values(SwingCase{"Free", {.motion = JointMotion::Free}, 47, 56},
                    SwingCase{"Locked", {.motion = JointMotion::Locked}, 0, 1},
                    SwingCase{
                        "Limited", {.motion = JointMotion::Limited, .lower = -20, .upper = 20}, 17, 21.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// A 2 kg weight on a vertical slider limited to +-0.1 m: a hard limit stops it there, a soft one
// (200 N/m) lets the 20 N load stretch it by about another 0.1 m.
TEST(Joints, SoftLimitsGiveWayLikeASpring) {
    for (float spring : {0.f, 200.f}) {
        World w({0, -10, 0});
        BodyId weight = addBox(w, {0, 5, 0}, Vec3(0.25f), {.mass = 2});
        // The damper of 40 equals 2 * sqrt(200 * 2), critical damping for this spring and mass, so
        // the weight settles without bouncing.
        JointDesc d{.a = weight, .limitSpring = spring, .limitDamper = spring > 0 ? 40.f : 0.f};
        d.linear[1] = {.motion = JointMotion::Limited, .lower = -0.1f, .upper = 0.1f};
        w.createJoint(d);
        run(w, 180);
        // Hard limit: 0.1 m. Soft limit: 0.1 + 20 N / 200 N/m = 0.2 m.
        float sag = 5 - w.pose(weight).position.y;
        if (spring == 0)
            EXPECT_NEAR(sag, 0.1f, 0.01f);
        else
            EXPECT_NEAR(sag, 0.2f, 0.03f);
    }
}

TEST(Joints, HoldTwoBodiesTogether) {
    World w({0, -10, 0});
    addGround(w);
    BodyId a = addBox(w, {0, 3, 0});
    BodyId b = addBox(w, {1.5f, 3, 0});
    // The anchor is in a's frame, halfway along the 1.5 m between the centres.
    w.createJoint({.a = a, .b = b, .anchor = {0.75f, 0, 0}});
    w.addForce(b, {0, 0, 3}, ForceMode::VelocityChange);
    run(w, 90);
    Pose pa = w.pose(a), pb = w.pose(b);
    // Taken in a's frame, so the pair may fall, land and turn as one without changing the offset.
    Vec3 offset = glm::inverse(pa.rotation) * (pb.position - pa.position);
    EXPECT_NEAR(offset.x, 1.5f, 0.03f);
    EXPECT_NEAR(offset.y, 0, 0.03f);
    EXPECT_NEAR(offset.z, 0, 0.03f);
    EXPECT_GT(w.pose(a).position.z, 0.2f);  // b dragged a along
}

TEST(Joints, DestroyingABodyRemovesItsJoints) {
    World w({0, -10, 0});
    BodyId a = addBox(w, {0, 3, 0});
    BodyId b = addBox(w, {1.5f, 3, 0});
    JointId j = w.createJoint({.a = a, .b = b});
    w.destroyBody(b);
    EXPECT_FALSE(w.isValid(j));
    run(w, 5);
    // A null b means the world, so this also shows that a was not left pinned in place.
    EXPECT_LT(w.pose(a).position.y, 3);
    w.destroyJoint(j);  // stale: logged no-op
}

TEST(Joints, BadDescriptionsAreRejected) {
    World w;
    BodyId a = addBox(w, {0, 0, 0});
    BodyId gone = addBox(w, {0, 0, 0});
    // Leaves gone as a stale id, for the case that names a destroyed body.
    w.destroyBody(gone);
    JointDesc wideY{.a = a};
    wideY.angular[1] = {.motion = JointMotion::Limited, .lower = -100, .upper = 10};
    JointDesc inverted{.a = a};
    inverted.linear[0] = {.motion = JointMotion::Limited, .lower = 1, .upper = -1};
    struct Bad {
        JointDesc desc;
        const char* log;
    } cases[] = {
        {{.a = a, .b = a}, "two different bodies"},
        {{.a = gone}, "stale or null body"},
        {{.a = a, .axis = {0, 0, 0}}, "zero length"},
        {{.a = a, .axis = {0, 1, 0}, .secondaryAxis = {0, 2, 0}}, "parallel"},
        {wideY, "(-90, 90)"},
        {inverted, "lower <= upper"},
        {{.a = a, .breakForce = -1}, "break thresholds"},
    };
    for (const Bad& c : cases) {
        Log::startCapture();
        // The refused joint comes back as an invalid id; the log text then shows it was refused
        // for the intended reason.
        EXPECT_FALSE(w.isValid(w.createJoint(c.desc))) << c.log;
        EXPECT_TRUE(Log::contains(LogLevel::Error, c.log)) << c.log;
        Log::stopCapture();
    }
}

}  // namespace
}  // namespace engine::phys::test
