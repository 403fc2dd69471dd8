/*
 * Checks that the world answers bad handles and bad values with a logged error and keeps its state
 * sound. Handles pair a slot index with a generation, so a destroyed object's handle stays invalid
 * even after its slot is used again. The stale-handle suite runs one world call per case against
 * the same set of dead handles and then verifies that a surviving body was not touched. The
 * bad-input tests cover three outcomes: body descriptions are repaired, shapes are rejected, and
 * setters leave the old value in place. Log capture has to start before the call whose message is
 * checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "engine/base/Log.h"
#include "tests/physics/PhysicsTestUtil.h"

namespace engine::phys::test {
namespace {

// Handles to objects that have already been destroyed, one of each kind, passed to each case so it
// can pick the one its call needs.
struct Dead {
    BodyId body;
    ShapeId shape;
    JointId joint;
    CharacterId character;
};

struct StaleCall {
    const char* name;
    // Makes a single call with a dead or null handle. Where the call returns something, the case
    // also checks the fallback value itself, such as a zero position or a null handle.
    std::function<void(World&, const Dead&)> call;
    friend void PrintTo(const StaleCall& c, std::ostream* os) { *os << c.name; }
};

class StaleHandleTest : public testing::TestWithParam<StaleCall> {
protected:
    void SetUp() override {
        addGround(w);
        BodyId a = addBox(w, {0, 2, 0});
        BodyId b = addBox(w, {2, 2, 0});
        dead.shape = w.addShape(a, {.geometry = ShapeGeometry::sphere(0.2f)});
        dead.joint = w.createJoint({.a = a, .b = b});
        dead.character = w.createCharacter({.position = {5, 1, 0}});
        // The shape, joint and character are removed one by one while body a is still alive, so
        // their handles die through their own removal calls and not as a side effect of destroying
        // the body.
        w.removeShape(dead.shape);
        w.destroyJoint(dead.joint);
        w.destroyCharacter(dead.character);
        dead.body = a;
        w.destroyBody(a);
        // Because of the reuse, the dead body's index can lead to a live body, and just the
        // generation tells them apart. A call that ignored the generation would hit this survivor.
        survivor = addBox(w, {0, 5, 0});  // reuses a freed slot
    }
    World w{Vec3(0, -10, 0)};
    Dead dead;
    BodyId survivor;
};

TEST_P(StaleHandleTest, IsALoggedNoOp) {
    // If one of these handles were still valid, the call would be an ordinary one and the case
    // would prove nothing, so the test stops here.
    ASSERT_FALSE(w.isValid(dead.body));
    ASSERT_FALSE(w.isValid(dead.shape));
    ASSERT_FALSE(w.isValid(dead.joint));
    ASSERT_FALSE(w.isValid(dead.character));
    Pose before = w.pose(survivor);
    size_t bodies = w.bodyCount(), shapes = w.shapeCount();
    Log::startCapture();
    // The case's call runs inside the capture and before any step, so the survivor's position can
    // be compared exactly afterwards.
    GetParam().call(w, dead);
    EXPECT_TRUE(Log::contains(LogLevel::Error, "stale or null")) << GetParam().name;
    Log::stopCapture();
    EXPECT_EQ(w.bodyCount(), bodies);
    EXPECT_EQ(w.shapeCount(), shapes);
    EXPECT_EQ(w.pose(survivor).position, before.position);
    // The world must still be able to simulate after the refused call.
    w.step(kDt);
}

INSTANTIATE_TEST_SUITE_P(
    Handles, StaleHandleTest,
    testing::Values(
        StaleCall{"destroyBody", [](World& w, const Dead& d) { w.destroyBody(d.body); }},
        StaleCall{"pose", [](World& w, const Dead& d) { EXPECT_EQ(w.pose(d.body).position, Vec3(0)); }},
        StaleCall{"setPose",
                  [](World& w, const Dead& d) {
                      // The target differs from the survivor's (0, 5, 0), so a write that reached
                      // the reused slot would show up in the position check.
                      w.setPose(d.body, {1, 1, 1}, Quat(1, 0, 0, 0));
                  }},
        StaleCall{"setPosition",
                  [](World& w, const Dead& d) {
                      w.setPosition(d.body, {1, 1, 1});
                  }},
        StaleCall{"movePosition",
                  [](World& w, const Dead& d) {
                      w.movePosition(d.body, {1, 1, 1});
                  }},
        StaleCall{"setVelocity",
                  [](World& w, const Dead& d) {
                      w.setVelocity(d.body, {1, 1, 1});
                  }},
        StaleCall{"addForce",
                  [](World& w, const Dead& d) {
                      w.addForce(d.body, {1, 1, 1});
                  }},
        StaleCall{"addTorque",
                  [](World& w, const Dead& d) {
                      w.addTorque(d.body, {1, 1, 1});
                  }},
        StaleCall{"addExplosionForce",
                  [](World& w, const Dead& d) {
                      w.addExplosionForce(d.body, 10, {0, 0, 0}, 5);
                  }},
        StaleCall{"setMass", [](World& w, const Dead& d) { w.setMass(d.body, 3); }},
        StaleCall{"mass", [](World& w, const Dead& d) { EXPECT_EQ(w.mass(d.body), 0); }},
        StaleCall{"setKinematic", [](World& w, const Dead& d) { w.setKinematic(d.body, true); }},
        StaleCall{"sleep", [](World& w, const Dead& d) { w.sleep(d.body); }},
        StaleCall{
            "interpolatedPose",
            [](World& w, const Dead& d) { EXPECT_EQ(w.interpolatedPose(d.body, 0.5f).position, Vec3(0)); }},
        StaleCall{"addShapeToDeadBody",
                  [](World& w, const Dead& d) {
                      // A refused creation returns a handle that is not valid, and the shape count
                      // checked by the test must not grow.
                      EXPECT_FALSE(w.isValid(w.addShape(d.body, {.geometry = ShapeGeometry::sphere(1)})));
                  }},
        StaleCall{"removeShape", [](World& w, const Dead& d) { w.removeShape(d.shape); }},
        StaleCall{"setShapeEnabled", [](World& w, const Dead& d) { w.setShapeEnabled(d.shape, false); }},
        StaleCall{"setShapeTrigger", [](World& w, const Dead& d) { w.setShapeTrigger(d.shape, true); }},
        StaleCall{"setShapeGeometry",
                  [](World& w, const Dead& d) { w.setShapeGeometry(d.shape, ShapeGeometry::sphere(2)); }},
        StaleCall{"shapeBody", [](World& w, const Dead& d) { EXPECT_TRUE(w.shapeBody(d.shape).isNull()); }},
        StaleCall{"destroyJoint", [](World& w, const Dead& d) { w.destroyJoint(d.joint); }},
        StaleCall{"jointToDeadBody",
                  [](World& w, const Dead& d) { EXPECT_FALSE(w.isValid(w.createJoint({.a = d.body}))); }},
        StaleCall{"move", [](World& w, const Dead& d) { w.move(d.character, {1, 0, 0}); }},
        StaleCall{"characterPosition",
                  [](World& w, const Dead& d) { EXPECT_EQ(w.characterPosition(d.character), Vec3(0)); }},
        StaleCall{"destroyCharacter", [](World& w, const Dead& d) { w.destroyCharacter(d.character); }},
        StaleCall{"nullBody", [](World& w, const Dead&) { w.addForce(BodyId{}, {1, 0, 0}); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Handles, AReusedSlotDoesNotReviveTheOldHandle) {
    World w;
    BodyId old = addBox(w, {0, 0, 0});
    w.destroyBody(old);
    BodyId fresh = addBox(w, {3, 0, 0});
    // The freed slot is taken again at once, so both handles share an index and differ in
    // generation.
    EXPECT_EQ(fresh.index, old.index);
    EXPECT_NE(fresh.generation, old.generation);
    EXPECT_FALSE(w.isValid(old));
    EXPECT_TRUE(w.isValid(fresh));
    Log::startCapture();
    // Looking at the index alone would move the fresh body to (9, 9, 9); it has to stay at x = 3.
    w.setPosition(old, {9, 9, 9});
    Log::stopCapture();
    EXPECT_EQ(w.pose(fresh).position, Vec3(3, 0, 0));
}

TEST(BadInput, BodyDescriptionsAreRepairedWithALogLine) {
    World w({0, 0, 0});
    Log::startCapture();
    // Four fields are bad at once, and each must be logged, so the first problem found may not end
    // the checking. The body is created all the same.
    BodyId b = w.createBody(
        {.mass = -1, .drag = -2, .position = {std::nanf(""), 0, 0}, .rotation = Quat(0, 0, 0, 0)});
    EXPECT_TRUE(Log::contains(LogLevel::Error, "mass must be positive"));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "drag must be non-negative"));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "position is not finite"));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "not a valid quaternion"));
    Log::stopCapture();
    // The bad fields end up as mass 1, drag 0, the origin and the identity rotation, while the
    // handle is usable like any other.
    EXPECT_EQ(w.mass(b), 1);
    EXPECT_EQ(w.drag(b), 0);
    EXPECT_EQ(w.pose(b).position, Vec3(0));
    EXPECT_EQ(w.pose(b).rotation, Quat(1, 0, 0, 0));
}

struct BadShape {
    const char* name;
    ShapeDesc desc;
    // A fragment of the expected message, specific enough to show that the shape was refused for
    // the intended reason.
    const char* log;
    friend void PrintTo(const BadShape& c, std::ostream* os) { *os << c.name; }
};

class BadShapeTest : public testing::TestWithParam<BadShape> {};

TEST_P(BadShapeTest, IsRejectedWithALogLine) {
    World w;
    // The body starts without shapes, so a count of zero at the end proves that the rejected one
    // left nothing behind.
    BodyId b = w.createBody({});
    Log::startCapture();
    EXPECT_TRUE(w.addShape(b, GetParam().desc).isNull());
    EXPECT_TRUE(Log::contains(LogLevel::Error, GetParam().log));
    Log::stopCapture();
    EXPECT_EQ(w.shapeCount(), 0u);
}

// Each case breaks one rule. The short capsule has radius 0.5 and height 0.5 where at least 1 is
// needed. FewPoints stops at the count of three, while FlatHull has the required four points but
// all at y = 0, so they enclose no volume. The last two leave the geometry at its default and
// spoil another field.
INSTANTIATE_TEST_SUITE_P(
    BadInput, BadShapeTest,
    testing::Values(
        BadShape{"NegativeBox", {.geometry = ShapeGeometry::box({1, -1, 1})}, "half extents"},
        BadShape{"ZeroSphere", {.geometry = ShapeGeometry::sphere(0)}, "sphere radius"},
        BadShape{"ShortCapsule", {.geometry = ShapeGeometry::capsule(0.5f, 0.5f)}, "twice its radius"},
        BadShape{"CapsuleAxis", {.geometry = ShapeGeometry::capsule(0.5f, 2, 3)}, "axis must be"},
        BadShape{
            "FewPoints", {.geometry = ShapeGeometry::convex({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})}, "4 points"},
        BadShape{"FlatHull",
                 {.geometry = ShapeGeometry::convex({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}})},
                 "flat"},
        BadShape{"NanPose", {.localPosition = {0, std::nanf(""), 0}}, "local pose"},
        BadShape{"NegativeFriction", {.friction = -1}, "friction"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BadInput, RuntimeSettersRejectOutOfRangeValues) {
    World w({0, -10, 0});
    BodyId b = addBox(w, {0, 5, 0});
    Log::startCapture();
    w.step(0);
    w.step(std::nanf(""));
    // Zero and NaN are each refused with one line. Gravity is on, so a step that ran anyway would
    // have moved the box from exactly 5.
    EXPECT_EQ(Log::count("dt must be positive"), 2u);
    EXPECT_EQ(w.pose(b).position.y, 5);
    w.setMass(b, 0);
    EXPECT_TRUE(Log::contains(LogLevel::Error, "mass must be positive"));
    w.setDrag(b, -1);
    EXPECT_TRUE(Log::contains(LogLevel::Error, "drag must be non-negative"));
    w.addExplosionForce(b, 10, {0, 0, 0}, 0);
    EXPECT_TRUE(Log::contains(LogLevel::Error, "radius > 0"));
    w.addForce(b, {std::nanf(""), 0, 0});
    EXPECT_TRUE(Log::contains(LogLevel::Error, "force is not finite"));
    // The box already has a working shape; a bad replacement is refused with the same message as a
    // bad new shape.
    w.setShapeGeometry(w.shapes(b)[0], ShapeGeometry::sphere(-1));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "sphere radius"));
    Log::stopCapture();
    // Unlike a bad description, a bad setter call does not fall back to a repaired value: what was
    // there before stays.
    EXPECT_EQ(w.mass(b), 1);
    EXPECT_EQ(w.drag(b), 0);
    // Neither the refused steps nor the explosion and the NaN force may leave any velocity behind.
    EXPECT_EQ(w.velocity(b), Vec3(0));
}

}  // namespace
}  // namespace engine::phys::test
