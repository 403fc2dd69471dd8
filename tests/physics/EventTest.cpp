/*
 * Checks which contact events a world reports as shapes start and stop touching, for triggers and
 * for solid collisions. Most tests build a small scene, collect the events of several steps with
 * run, then count them by kind and compare the handles and user data on both sides. In trigger
 * events side a is the trigger and side b the other shape, while collision tests accept either
 * order. The world's own event list covers one step, so a test that steps by hand must read or
 * copy it before stepping again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/physics/PhysicsTestUtil.h"

namespace engine::phys::test {
namespace {

using K = ContactEventKind;

// Shapes a trigger scenario names, so the expectations can check both sides of each event.
struct TriggerScene {
    // The build function of a case fills this world and stores the two handles; they are compared
    // only when a trigger event turns up, so cases expecting none still run the same checks.
    World world{Vec3(0, -10, 0)};
    ShapeId trigger;
    ShapeId other;
};

struct TriggerCase {
    std::string name;
    std::function<void(TriggerScene&)> build;
    // The counts are exact totals over all the steps, so a repeated enter during one long overlap
    // fails the case as surely as a missing one.
    int steps;
    int enters;
    int exits;
    friend void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.name; }
};

class TriggerTest : public testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerTest, EntersAndExitsExactlyOnce) {
    const TriggerCase& c = GetParam();
    TriggerScene scene;
    c.build(scene);
    std::vector<ContactEvent> events = run(scene.world, c.steps);
    EXPECT_EQ(countKind(events, K::TriggerEnter), c.enters);
    EXPECT_EQ(countKind(events, K::TriggerExit), c.exits);
    for (const ContactEvent& e : events) {
        // Scenes may also produce solid collisions, as the compound that lands on the ground does.
        // Those have no fixed side order, so they are skipped here.
        if (e.kind != K::TriggerEnter && e.kind != K::TriggerExit) continue;
        EXPECT_EQ(e.a.shape, scene.trigger);
        EXPECT_EQ(e.b.shape, scene.other);
        EXPECT_EQ(e.a.body, scene.world.shapeBody(scene.trigger));
        EXPECT_EQ(e.b.body, scene.world.shapeBody(scene.other));
        EXPECT_EQ(e.a.shapeUserData, scene.world.shapeUserData(scene.trigger));
        EXPECT_EQ(e.b.bodyUserData, scene.world.userData(e.b.body));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, TriggerTest,
    testing::Values(
        TriggerCase{"BodyFallsThroughATriggerBox",
                    [](TriggerScene& s) {
                        // The gate spans y = 4 to 6. The ball touches it with its centre at 6.3
                        // after about 44 steps and leaves at 3.7 after about 62, so 90 steps cover
                        // both events.
                        BodyId gate = s.world.createBody({.type = BodyType::Static, .position = {0, 5, 0}});
                        s.trigger = s.world.addShape(
                            gate,
                            {.geometry = ShapeGeometry::box(Vec3(1)), .isTrigger = true, .userData = 7});
                        BodyId ball = s.world.createBody({.position = {0, 9, 0}, .userData = 8});
                        s.other =
                            s.world.addShape(ball, {.geometry = ShapeGeometry::sphere(0.3f), .userData = 9});
                    },
                    90, 1, 1},
        TriggerCase{"CompoundWithSolidAndTriggerLandsOnGround",
                    [](TriggerScene& s) {
                        BodyId ground = addGround(s.world, 3);
                        s.other = s.world.shapes(ground)[0];
                        // At y = 2 the trigger sphere reaches down to 0.8, clear of the ground.
                        // Once the solid box rests at 0.5 the sphere reaches -0.7 and stays
                        // overlapped, hence one enter and no exit.
                        BodyId probe = s.world.createBody({.position = {0, 2, 0}, .userData = 4});
                        s.world.addShape(probe, {.geometry = ShapeGeometry::box(Vec3(0.5f))});
                        s.trigger = s.world.addShape(
                            probe,
                            {.geometry = ShapeGeometry::sphere(1.2f), .isTrigger = true, .userData = 5});
                    },
                    120, 1, 0},
        TriggerCase{"BoundingBoxesOverlapButGeometryDoesNot",
                    [](TriggerScene& s) {
                        // The pebble's nearest edge is at 0.85 - 0.1 = 0.75 on both x and z,
                        // inside the sphere's bounds of 1, yet 0.75 * sqrt(2) = 1.06 is outside
                        // its radius. A check on bounding boxes alone would report an enter.
                        BodyId zone = s.world.createBody({.type = BodyType::Static});
                        s.trigger =
                            s.world.addShape(zone, {.geometry = ShapeGeometry::sphere(1), .isTrigger = true});
                        // Falls through the sphere's bounding-box corner; its nearest corner passes
                        // 1.06 from the centre.
                        BodyId pebble = s.world.createBody({.position = {0.85f, 4, 0.85f}});
                        s.other = s.world.addShape(pebble, {.geometry = ShapeGeometry::box(Vec3(0.1f))});
                    },
                    90, 0, 0},
        TriggerCase{"TriggerTriggerPairsReportNothing",
                    [](TriggerScene& s) {
                        BodyId zone = s.world.createBody({.type = BodyType::Static});
                        s.trigger = s.world.addShape(
                            zone, {.geometry = ShapeGeometry::box(Vec3(1)), .isTrigger = true});
                        // With no solid shape the ghost falls freely and does cross the zone
                        // within the 90 steps, so the zero counts come from both shapes being
                        // triggers, not from a miss.
                        BodyId ghost = s.world.createBody({.position = {0, 4, 0}});
                        s.other = s.world.addShape(
                            ghost, {.geometry = ShapeGeometry::sphere(0.3f), .isTrigger = true});
                    },
                    90, 0, 0},
        TriggerCase{"StaticTriggerOnStaticSolidReportsNothing",
                    [](TriggerScene& s) {
                        BodyId ground = addGround(s.world);
                        s.other = s.world.shapes(ground)[0];
                        BodyId zone = s.world.createBody({.type = BodyType::Static});
                        // The box reaches from y = -1 to 1 and overlaps the ground from the first
                        // step; nothing is reported because neither body can move.
                        s.trigger = s.world.addShape(
                            zone, {.geometry = ShapeGeometry::box(Vec3(1)), .isTrigger = true});
                    },
                    10, 0, 0}),
    [](const testing::TestParamInfo<TriggerCase>& info) { return info.param.name; });

TEST(Triggers, NeverPushAnything) {
    World w({0, -10, 0});
    addGround(w);
    BodyId probe = w.createBody({.position = {0, 2, 0}});
    w.addShape(probe, {.geometry = ShapeGeometry::box(Vec3(0.5f))});
    // If this sphere were solid it would hold the body at y = 1.2 instead of the 0.5 checked
    // below.
    w.addShape(probe, {.geometry = ShapeGeometry::sphere(1.2f), .isTrigger = true});
    BodyId zone = w.createBody({.type = BodyType::Static, .position = {3, 0.5f, 0}});
    w.addShape(zone, {.geometry = ShapeGeometry::box(Vec3(0.5f)), .isTrigger = true});
    BodyId crate = addBox(w, {3, 3, 0});
    run(w, 120);
    EXPECT_NEAR(w.pose(probe).position.y, 0.5f, 0.02f);  // rests on its solid box
    // The zone fills y = 0 to 1 here, so a solid one would keep the crate's centre above 1.
    EXPECT_LT(w.pose(crate).position.y, 0.6f);           // fell through the trigger box
}

enum class EndOverlap {
    DisableTrigger,
    RemoveTrigger,
    DestroyTriggerBody,
    DestroyOtherBody,
    MakeTriggerSolid
};

class TriggerEndTest : public testing::TestWithParam<EndOverlap> {};

// Without gravity the overlap would last for ever, so the exit can come only from the change made
// in the switch. The first step must report the enter before that change, or there would be no
// overlap to end.
TEST_P(TriggerEndTest, EndingAnOverlapByHandReportsOneExit) {
    World w({0, 0, 0});
    BodyId zone = w.createBody({.position = {0, 0, 0}});
    ShapeId trigger =
        w.addShape(zone, {.geometry = ShapeGeometry::box(Vec3(2)), .isTrigger = true, .userData = 11});
    BodyId crate = w.createBody({.type = BodyType::Static, .position = {0.5f, 0, 0}, .userData = 12});
    ShapeId solid = w.addShape(crate, {.geometry = ShapeGeometry::box(Vec3(0.5f))});
    w.step(kDt);
    ASSERT_EQ(countKind(w.events(), K::TriggerEnter), 1);

    switch (GetParam()) {
        case EndOverlap::DisableTrigger:
            w.setShapeEnabled(trigger, false);
            break;
        case EndOverlap::RemoveTrigger:
            w.removeShape(trigger);
            break;
        case EndOverlap::DestroyTriggerBody:
            w.destroyBody(zone);
            break;
        case EndOverlap::DestroyOtherBody:
            w.destroyBody(crate);
            break;
        case EndOverlap::MakeTriggerSolid:
            w.setShapeTrigger(trigger, false);
            break;
    }
    // Changes are made between steps and the exit is collected from the steps after them. Counting
    // by kind keeps out any solid contact that appears once the trigger has become solid.
    std::vector<ContactEvent> events = run(w, 5);
    ASSERT_EQ(countKind(events, K::TriggerExit), 1);
    EXPECT_EQ(countKind(events, K::TriggerEnter), 0);
    const ContactEvent& exit = *findKind(events, K::TriggerExit);
    // The handles and user data must still name the original pair, even where the shape or its
    // body no longer exists. The event therefore has to carry its own values, as looking them up
    // now would fail.
    EXPECT_EQ(exit.a.shape, trigger);
    EXPECT_EQ(exit.b.shape, solid);
    EXPECT_EQ(exit.a.shapeUserData, 11u);
    EXPECT_EQ(exit.b.bodyUserData, 12u);
}

INSTANTIATE_TEST_SUITE_P(Triggers, TriggerEndTest,
                         testing::Values(EndOverlap::DisableTrigger, EndOverlap::RemoveTrigger,
                                         EndOverlap::DestroyTriggerBody, EndOverlap::DestroyOtherBody,
                                         EndOverlap::MakeTriggerSolid));

// The broadphase pairs behind the trigger checks: a body turned static inside a static trigger leaves
// it and enters again when dynamic once more; a trigger made over a sleeping body finds it.
TEST(Triggers, FollowBodyTypeChangesAndFindSleepingBodies) {
    World w({0, 0, 0});
    BodyId zone = w.createBody({.type = BodyType::Static});
    ShapeId trigger = w.addShape(zone, {.geometry = ShapeGeometry::box(Vec3(2)), .isTrigger = true});
    BodyId crate = w.createBody({.position = {0.5f, 0, 0}});
    w.addShape(crate, {.geometry = ShapeGeometry::box(Vec3(0.5f))});
    const std::vector<ContactEvent> first = run(w, 2);
    ASSERT_EQ(countKind(first, K::TriggerEnter), 1);
    EXPECT_EQ(findKind(first, K::TriggerEnter)->a.shape, trigger);
    // Both bodies are static after this, a pairing that is not reported, so the standing overlap
    // has to end with an exit although nothing moved.
    w.setBodyType(crate, BodyType::Static);
    EXPECT_EQ(countKind(run(w, 2), K::TriggerExit), 1) << "static on static reports nothing";
    w.setBodyType(crate, BodyType::Dynamic);
    EXPECT_EQ(countKind(run(w, 2), K::TriggerEnter), 1);
    w.sleep(crate);
    // Steps a few times to make sure the crate stays asleep, so that the new trigger has to find a
    // body that is not moving.
    run(w, 3);
    ASSERT_TRUE(w.isSleeping(crate));
    BodyId late = w.createBody({.type = BodyType::Static, .position = {1, 0, 0}});
    // The sphere covers x = 0 to 2 and the crate x = 0 to 1, so they overlap as soon as the
    // trigger is added.
    ShapeId second = w.addShape(late, {.geometry = ShapeGeometry::sphere(1), .isTrigger = true});
    const std::vector<ContactEvent> events = run(w, 2);
    ASSERT_EQ(countKind(events, K::TriggerEnter), 1);
    EXPECT_EQ(findKind(events, K::TriggerEnter)->a.shape, second);
    EXPECT_EQ(countKind(events, K::TriggerExit), 0) << "the first trigger still holds the crate";
}

TEST(Triggers, ReEnablingAnOverlappingTriggerEntersAgain) {
    World w({0, 0, 0});
    BodyId zone = w.createBody({.type = BodyType::Static});
    ShapeId trigger = w.addShape(zone, {.geometry = ShapeGeometry::box(Vec3(2)), .isTrigger = true});
    addBox(w, {0, 0, 0});
    w.step(kDt);
    w.setShapeEnabled(trigger, false);
    // This step runs with the trigger disabled and ends the first overlap. Since the list holds
    // just the last step's events, the one enter counted below is the new one.
    w.step(kDt);
    w.setShapeEnabled(trigger, true);
    w.step(kDt);
    EXPECT_EQ(countKind(w.events(), K::TriggerEnter), 1);
}

TEST(Triggers, AMovingTriggerFollowsItsBody) {
    World w({0, 0, 0});
    BodyId carrier = w.createBody({.type = BodyType::Kinematic, .position = {-5, 0, 0}});
    ShapeId trigger = w.addShape(carrier, {.geometry = ShapeGeometry::sphere(0.5f), .isTrigger = true});
    BodyId post = w.createBody({.type = BodyType::Static});
    w.addShape(post, {.geometry = ShapeGeometry::box(Vec3(0.25f))});
    std::vector<ContactEvent> events;
    for (int i = 1; i <= 100; ++i) {
        // Moves 0.1 per step from x = -5 to 5. The shapes overlap while the carrier is within 0.5
        // + 0.25 = 0.75 of the post, about 15 steps, so the trigger cannot jump over it.
        w.movePosition(carrier, {-5 + 0.1f * float(i), 0, 0});
        w.step(kDt);
        // The next step clears the world's list, so its events are copied out each time.
        events.insert(events.end(), w.events().begin(), w.events().end());
    }
    EXPECT_EQ(countKind(events, K::TriggerEnter), 1);
    EXPECT_EQ(countKind(events, K::TriggerExit), 1);
    EXPECT_EQ(findKind(events, K::TriggerEnter)->a.shape, trigger);
}

TEST(Collisions, EnterCarriesImpulseVelocityAndContactPoints) {
    World w({0, -10, 0});
    BodyId ground = addGround(w, 1);
    BodyId crate = w.createBody({.position = {0, 3, 0}, .userData = 2});
    ShapeId crateShape = w.addShape(crate, {.geometry = ShapeGeometry::box(Vec3(0.5f)), .userData = 3});
    ShapeId groundShape = w.shapes(ground)[0];

    std::vector<ContactEvent> events = run(w, 120);
    ASSERT_EQ(countKind(events, K::CollisionEnter), 1);
    EXPECT_EQ(countKind(events, K::CollisionExit), 0);
    const ContactEvent& e = *findKind(events, K::CollisionEnter);
    // Either shape may be side a in a collision, so the test finds the crate's side first and
    // reads the rest relative to it.
    bool crateIsA = e.a.shape == crateShape;
    EXPECT_EQ(crateIsA ? e.b.shape : e.a.shape, groundShape);
    const ContactSide& crateSide = crateIsA ? e.a : e.b;
    EXPECT_EQ(crateSide.body, crate);
    EXPECT_EQ(crateSide.bodyUserData, 2u);
    EXPECT_EQ(crateSide.shapeUserData, 3u);

    // Seen from the crate: it hit the ground at about sqrt(2 g h) and was pushed up.
    float sign = crateIsA ? 1.f : -1.f;
    // The crate falls from y = 3 to its resting height 0.5, so h = 2.5 and the speed is sqrt(50),
    // about 7.07. At 1 kg, stopping it takes an impulse of the same number. The tolerances leave
    // room for the fixed time step, which changes speed by about 0.17 per step.
    float impactSpeed = std::sqrt(2 * 10 * 2.5f);
    EXPECT_NEAR(-sign * e.relativeVelocity.y, impactSpeed, 0.4f);
    EXPECT_NEAR(sign * e.impulse.y, impactSpeed, 0.5f);  // 1 kg, no bounce
    ASSERT_GE(e.pointCount, 1);
    // Asserted rather than expected, because the loop below uses this count to index the points.
    ASSERT_LE(e.pointCount, 4);
    for (int i = 0; i < e.pointCount; ++i) {
        EXPECT_NEAR(e.points[size_t(i)].position.y, 0, 0.05f);
        EXPECT_LE(std::abs(e.points[size_t(i)].position.x), 0.51f);
        EXPECT_NEAR(sign * e.points[size_t(i)].normal.y, 1, 1e-3f);
    }

    // Lifts the crate clear of the ground, which ends the contact. Two steps of falling cover less
    // than 0.01 m, so it cannot land again and add an enter.
    w.setPosition(crate, {0, 5, 0});
    events = run(w, 2);
    EXPECT_EQ(countKind(events, K::CollisionExit), 1);
    EXPECT_EQ(countKind(events, K::CollisionEnter), 0);
}

TEST(Collisions, ReportTheChildShapeOfACompound) {
    World w({0, -10, 0});
    // The pillar's top is at y = 0 and stands under the right-hand box only. That box starts 0.6
    // above it and lands after about 21 of the 30 steps; with no ground in the scene, the left one
    // has nothing to hit.
    BodyId pillar = w.createBody({.type = BodyType::Static, .position = {1, -1, 0}});
    ShapeId pillarShape = w.addShape(pillar, {.geometry = ShapeGeometry::box(Vec3(0.3f, 1, 0.3f))});
    BodyId dumbbell = w.createBody({.position = {0, 1, 0}});
    ShapeId left =
        w.addShape(dumbbell, {.geometry = ShapeGeometry::box(Vec3(0.4f)), .localPosition = {-1, 0, 0}});
    ShapeId right =
        w.addShape(dumbbell, {.geometry = ShapeGeometry::box(Vec3(0.4f)), .localPosition = {1, 0, 0}});
    std::vector<ContactEvent> events = run(w, 30);
    const ContactEvent* e = findKind(events, K::CollisionEnter);
    ASSERT_NE(e, nullptr);
    ShapeId mine = e->a.shape == pillarShape ? e->b.shape : e->a.shape;
    EXPECT_EQ(mine, right);
    EXPECT_NE(mine, left);
}

TEST(Collisions, StaticPairsAndDisabledShapesReportNothing) {
    World w({0, -10, 0});
    addGround(w);
    addBox(w, {0, 0.25f, 0}, Vec3(0.5f), {.type = BodyType::Static});  // overlaps the ground
    BodyId ghost = w.createBody({.position = {3, 2, 0}});
    // An enabled box would reach the ground after about 33 of the 60 steps, so the run is long
    // enough to show that the disabled one makes no contact.
    ShapeId off = w.addShape(ghost, {.geometry = ShapeGeometry::box(Vec3(0.5f)), .enabled = false});
    std::vector<ContactEvent> events = run(w, 60);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(w.shapeEnabled(off));
}

TEST(Events, ClearedAtTheStartOfEachStepAndSurviveDestroyingTheirBodies) {
    World w({0, -10, 0});
    addGround(w);
    BodyId crate = addBox(w, {0, 0.5f, 0});
    w.step(kDt);
    ASSERT_EQ(countKind(w.events(), K::CollisionEnter), 1);
    // Copied by value because the list is replaced by the next step, while the handles are still
    // needed after the body is gone.
    ContactEvent copy = w.events()[0];
    w.destroyBody(crate);
    EXPECT_EQ(w.events().size(), 1u);
    // Only the crate was destroyed and it may be on either side, so the check is that the two are
    // not both valid.
    EXPECT_FALSE(w.isValid(copy.a.body) && w.isValid(copy.b.body));
    w.step(kDt);
    // The enter from the first step is gone and the destroyed crate's exit has taken its place;
    // one step later nothing is left to report.
    ASSERT_EQ(w.events().size(), 1u);
    EXPECT_EQ(w.events()[0].kind, K::CollisionExit);
    w.step(kDt);
    EXPECT_TRUE(w.events().empty());
}

}  // namespace
}  // namespace engine::phys::test
