/*
 * Runs the physics components in simulated time and checks what comes out in transforms, queries
 * and hooks. The fixture's ground() and ball() build the common pieces, and each ContactLog writes
 * into the fixture's one log, so a test can compare the order of hooks across objects. Setup comes
 * first, then stepped frames, then the checks, because bodies move and contacts arise only while
 * the Harness steps. The last test has its own Harness and compares the interpolated pose with the
 * raw transform.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/components/Collider.h"
#include "engine/components/ConfigurableJoint.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// Logs contact hooks as "<object>:<hook>:<other object>".
struct ContactLog : Component {
    // Must be set before the first contact, since the hooks write through it without a check. The
    // tests set it in the same statement that adds the component.
    std::vector<std::string>* out = nullptr;
    void onTriggerEnter(Collider& o) override {
        out->push_back(gameObject().name() + ":enter:" + o.gameObject().name());
    }
    void onTriggerExit(Collider& o) override {
        out->push_back(gameObject().name() + ":exit:" + o.gameObject().name());
    }
    void onCollisionEnter(const Collision& c) override {
        out->push_back(gameObject().name() + ":hit:" + c.gameObject->name());
        // Overwritten by each new hit, so these two fields describe the latest collision only.
        lastImpulse = c.impulse;
        lastContacts = c.contacts.size();
    }
    Vec3 lastImpulse{0};
    size_t lastContacts = 0;
};

class PhysicsComponentsTest : public ::testing::Test {
protected:
    GameObject* ground() {
        auto* g = GameObject::create("Ground");
        auto* b = g->addComponent<BoxCollider>();
        b->setSize({100, 1, 100});
        // The box is 1 thick and centred half a unit down, so it fills y from -1 to 0 and its top
        // lies exactly at height 0.
        b->setCenter({0, -0.5f, 0});
        return g;
    }
    GameObject* ball(const std::string& name, Vec3 at) {
        auto* go = GameObject::create(name);
        go->transform().setPosition(at);
        go->addComponent<Rigidbody>();
        go->addComponent<SphereCollider>()->setRadius(0.5f);
        go->addComponent<ContactLog>()->out = &log;
        return go;
    }
    testing_support::Harness h;
    std::vector<std::string> log;
};

TEST_F(PhysicsComponentsTest, BodiesFallUnderGravityThatCanChange) {
    ground();
    auto* b = ball("Ball", {0, 10, 0});
    h.seconds(0.5);
    // Dropping more than 1 m in 0.5 s from rest takes an acceleration above about 8 m/s².
    EXPECT_LT(b->transform().position().y, 9.f) << "the transform follows the body";
    Physics::setGravity({0, 0, 0});
    auto* rb = b->getComponent<Rigidbody>();
    // Zero gravity only ends the acceleration; without this reset the ball would coast on downward
    // at the speed it had gained.
    rb->setVelocity({0, 0, 0});
    const float y = b->transform().position().y;
    h.seconds(0.5);
    EXPECT_NEAR(b->transform().position().y, y, 1e-3f);
}

TEST_F(PhysicsComponentsTest, MovingTheTransformTeleportsTheBody) {
    auto* b = ball("Ball", {0, 10, 0});
    // With gravity off the ball keeps its height, so y can be compared with the exact value it is
    // moved to.
    b->getComponent<Rigidbody>()->setUseGravity(false);
    h.frames(2);
    b->transform().setPosition({5, 3, 1});
    h.frames(2);
    EXPECT_NEAR(b->getComponent<Rigidbody>()->position().x, 5.f, 1e-3f);
    EXPECT_NEAR(b->transform().position().y, 3.f, 1e-3f);
}

TEST_F(PhysicsComponentsTest, TriggerEnterAndExitReachBothSidesOnce) {
    auto* zone = GameObject::create("Zone");
    auto* box = zone->addComponent<BoxCollider>();
    box->setSize({4, 1, 4});
    box->setTrigger(true);
    zone->addComponent<ContactLog>()->out = &log;
    auto* b = ball("Ball", {0, 4, 0});
    b->getComponent<Rigidbody>()->setUseGravity(false);
    b->getComponent<Rigidbody>()->setVelocity({0, -4, 0});
    h.seconds(3.0);
    // The zone fills y from -0.5 to 0.5 and the ball has radius 0.5. At 4 m/s it starts touching
    // at y = 1 after 0.75 s and is clear at y = -1 after 1.25 s, so 3 s leaves ample margin. Four
    // entries mean one enter and one exit per side, with nothing repeated while they overlap.
    EXPECT_EQ(log, (std::vector<std::string>{"Zone:enter:Ball", "Ball:enter:Zone", "Zone:exit:Ball",
                                             "Ball:exit:Zone"}));
}

TEST_F(PhysicsComponentsTest, ContactsOfAChildColliderReachTheBodyObjectToo) {
    auto* zone = GameObject::create("Zone");
    auto* box = zone->addComponent<BoxCollider>();
    box->setSize({4, 4, 4});
    box->setTrigger(true);
    auto* car = GameObject::create("Car");
    car->transform().setPosition({0, 10, 0});
    car->addComponent<Rigidbody>();
    car->addComponent<ContactLog>()->out = &log;
    auto* part = GameObject::create("Part", &car->transform());
    part->addComponent<BoxCollider>();
    part->addComponent<ContactLog>()->out = &log;
    h.seconds(1.5);
    ASSERT_GE(log.size(), 2u);
    // The object that owns the collider hears first, then the object with the body. The zone has
    // no log of its own, and entries after these two, such as an exit, are left unchecked.
    EXPECT_EQ(log[0], "Part:enter:Zone");
    EXPECT_EQ(log[1], "Car:enter:Zone");
}

TEST_F(PhysicsComponentsTest, CollisionEnterCarriesImpulseAndContacts) {
    auto* g = ground();
    g->addComponent<ContactLog>()->out = &log;
    auto* b = ball("Ball", {0, 3, 0});
    h.seconds(1.5);
    // Counting instead of comparing the list leaves open which side is told first. Exactly 1 shows
    // that a ball resting on the ground does not report a new enter each step.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Ground:hit:Ball"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Ball:hit:Ground"), 1);
    auto* bl = b->getComponent<ContactLog>();
    EXPECT_GT(bl->lastImpulse.y, 0.f) << "the ground pushed the ball up";
    EXPECT_GE(bl->lastContacts, 1u);
}

TEST_F(PhysicsComponentsTest, DisabledColliderStopsColliding) {
    ground()->getComponent<BoxCollider>()->setEnabled(false);
    auto* b = ball("Ball", {0, 3, 0});
    h.seconds(1.5);
    // Solid ground would hold the centre at 0.5, the ball's radius. Below -1 it has passed the
    // underside of the box.
    EXPECT_LT(b->transform().position().y, -1.f);
}

TEST_F(PhysicsComponentsTest, RaycastAndOverlapFindColliders) {
    ground();
    auto* b = ball("Ball", {0, 5, 0});
    // Kinematic, so the ball stays at y = 5 and the hit point can be computed: centre 5 plus
    // radius 0.5 gives 5.5.
    b->getComponent<Rigidbody>()->setKinematic(true);
    h.frames(1);
    auto hit = Physics::raycast({0, 20, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->collider->gameObject(), b);
    EXPECT_NEAR(hit->point.y, 5.5f, 1e-3f);
    EXPECT_EQ(hit->rigidbody, b->getComponent<Rigidbody>());
    // The centres are 0.9 apart and the radii add up to 1.0, so the probe just reaches the ball.
    // The ground's top is 5 below it and stays out of reach.
    auto near = Physics::overlapSphere({0.9f, 5, 0}, 0.5f);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(&near[0]->gameObject(), b);
    Object::destroy(b);
    // The destroy takes effect at the end of a frame, so one has to pass before the ray can get
    // through to the ground.
    h.frames(1);
    hit = Physics::raycast({0, 20, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->gameObject().name(), "Ground") << "the destroyed body left the world";
}

TEST_F(PhysicsComponentsTest, JointBreaksUnderLoadAndTellsItsObject) {
    struct BreakLog : Component {
        // Negative until the hook runs, so a joint that never reported a break cannot pass the
        // force check.
        float force = -1;
        void onJointBreak(float f) override { force = f; }
    };
    auto* anchor = GameObject::create("Anchor");
    anchor->transform().setPosition({0, 5, 0});
    anchor->addComponent<Rigidbody>()->setKinematic(true);
    auto* weight = GameObject::create("Weight");
    weight->transform().setPosition({0, 4, 0});
    auto* rb = weight->addComponent<Rigidbody>();
    rb->setMass(10);
    weight->addComponent<BoxCollider>()->setSize({0.5f, 0.5f, 0.5f});
    auto* joint = weight->addComponent<ConfigurableJoint>();
    joint->connectedBody = anchor->getComponent<Rigidbody>();
    joint->xMotion = joint->yMotion = joint->zMotion = JointMotion::Locked;
    joint->breakForce = 2000.f;
    auto* bl = weight->addComponent<BreakLog>();
    h.seconds(0.5);
    // The hanging load is about 10 * 9.8 = 98 N, far below the limit.
    EXPECT_FALSE(joint->broken()) << "10 kg hangs on a 2000 N joint";
    EXPECT_NEAR(weight->transform().position().y, 4.f, 0.05f);
    // As an impulse, 5000 changes the speed of 10 kg by 500 m/s in one go, which the locked joint
    // would have to absorb.
    rb->addForce({0, -5000, 0}, ForceMode::Impulse);
    h.seconds(0.5);
    EXPECT_TRUE(joint->broken());
    EXPECT_GT(bl->force, 2000.f);
    EXPECT_LT(weight->transform().position().y, 3.f);
}

TEST_F(PhysicsComponentsTest, CharacterWalksOnGroundAndStopsAtWalls) {
    ground();
    auto* wall = GameObject::create("Wall");
    wall->transform().setPosition({0, 1, 5});
    wall->addComponent<BoxCollider>()->setSize({10, 2, 1});
    auto* walker = GameObject::create("Walker");
    walker->transform().setPosition({0, 0.1f, 0});
    auto* cc = walker->addComponent<CharacterController>();
    for (int i = 0; i < 300; ++i) {
        cc->simpleMove({0, 0, 3});
        h.frames(1);
    }
    EXPECT_TRUE(cc->isGrounded());
    // The near face of the wall is at z = 5 - 0.5 = 4.5. The two bounds together show that the
    // walker came close to it and did not pass through.
    EXPECT_LT(walker->transform().position().z, 4.6f);
    EXPECT_GT(walker->transform().position().z, 3.5f);
    EXPECT_NEAR(walker->transform().position().y, 0.f, 0.1f);
}

TEST_F(PhysicsComponentsTest, RemovingTheBodyLeavesItsCollidersAsStaticGeometry) {
    auto* b = ball("Ball", {0, 5, 0});
    h.frames(1);
    Object::destroy(b->getComponent<Rigidbody>());
    h.frames(1);
    // Read only after the removal, because the ball may already have dropped a little while it had
    // its body.
    const float y = b->transform().position().y;
    h.seconds(1.0);
    EXPECT_NEAR(b->transform().position().y, y, 1e-4f) << "no body: it no longer falls";
    // No ground was made in this test, so the ball's own collider is all the ray can hit.
    EXPECT_TRUE(Physics::raycast({0, 20, 0}, {0, -1, 0})) << "but still blocks rays";
}

}  // namespace

namespace {

// At 60 frames a second over 50 physics steps a second, the transform moves in uneven jumps (some
// frames not at all); the interpolated pose advances evenly every frame.
TEST(RigidbodyInterpolationTest, RenderPoseMovesEvenlyBetweenSteps) {
    testing_support::Harness h;
    GameObject* go;
    Rigidbody* rb;
    {
        // The flag is read when the body wakes, so it is set inside a build scope, as scenes do.
        World::BuildScope scope(h.world());
        go = GameObject::create("Mover");
        rb = go->addComponent<Rigidbody>();
        rb->interpolate = true;
        rb->setUseGravity(false);
        go->addComponent<SphereCollider>();
    }
    rb->setVelocity({6, 0, 0});
    // Frames shorter than the physics step, so some frames have no step.
    const float frame = Time::fixedDeltaTime() * 0.6f;
    // Five frames of 0.6 steps make three whole steps, so there are stepped poses to interpolate
    // between before sampling begins.
    h.frames(5, frame);
    std::vector<float> drawn, stepped;
    for (int i = 0; i < 30; ++i) {
        h.frames(1, frame);
        Vec3 p;
        Quat q;
        rb->renderPose(p, q);
        drawn.push_back(p.x);
        stepped.push_back(go->transform().position().x);
    }
    int stalls = 0;
    for (size_t i = 1; i < drawn.size(); ++i) {
        // With a step of 0.02 s a frame is 0.012 s, and the pose should advance 6 * 0.012 = 0.072
        // each time. The tolerance works out at 0.0072, a tenth of that.
        EXPECT_NEAR(drawn[i] - drawn[i - 1], 6.f * frame, 0.01f * frame * 60.f) << "frame " << i;
        // Five frames hold only three steps, so about two frames in five leave the raw transform
        // where it was.
        if (stepped[i] == stepped[i - 1]) ++stalls;
    }
    EXPECT_GT(stalls, 0) << "the raw transform does stall on frames without a step";
}

}  // namespace
