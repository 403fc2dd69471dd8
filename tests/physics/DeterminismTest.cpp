#include <gtest/gtest.h>
#include <xxhash.h>

#include "tests/physics/PhysicsTestUtil.h"

namespace engine::phys::test {
namespace {

// A busy scene (a stack, a chain of joints, a trigger, a character) run for 240 steps; returns a
// hash of every body pose after every step.
uint64_t simulate(float nudge) {
    World w({0, -9.81f, 0});
    addGround(w);
    std::vector<BodyId> bodies;
    for (int i = 0; i < 12; ++i)
        bodies.push_back(addBox(w, {0.1f * float(i % 3) + (i == 5 ? nudge : 0), 0.5f + 1.05f * float(i), 0}));
    BodyId prev{};
    for (int i = 0; i < 4; ++i) {
        BodyId link = addBox(w, {4 + 1.1f * float(i), 4, 0}, {0.5f, 0.1f, 0.1f});
        JointDesc d{.a = link, .b = prev, .anchor = {-0.55f, 0, 0}};
        d.angular[2] = {.motion = JointMotion::Free};
        w.createJoint(d);
        bodies.push_back(link);
        prev = link;
    }
    BodyId zone = w.createBody({.type = BodyType::Static, .position = {0, 1, 0}});
    w.addShape(zone, {.geometry = ShapeGeometry::box(Vec3(2)), .isTrigger = true});
    CharacterId c = w.createCharacter({.position = {-3, 1, 0}});
    bodies.push_back(w.characterBody(c));

    XXH64_state_t* h = XXH64_createState();
    XXH64_reset(h, 0);
    for (int step = 0; step < 240; ++step) {
        w.move(c, Vec3(1.5f, -2, 0.3f) * kDt);
        if (step == 60) w.addExplosionForce(bodies[3], 50, {0, 0, 0}, 10, 1, ForceMode::Impulse);
        w.step(kDt);
        for (BodyId b : bodies) {
            Pose p = w.pose(b);
            XXH64_update(h, &p, sizeof p);
        }
        size_t events = w.events().size();
        XXH64_update(h, &events, sizeof events);
    }
    uint64_t out = XXH64_digest(h);
    XXH64_freeState(h);
    return out;
}

TEST(Determinism, SameCallsGiveBitIdenticalPoses) {
    uint64_t first = simulate(0);
    EXPECT_EQ(first, simulate(0));
    EXPECT_NE(first, simulate(1e-4f));  // the hash does see the poses
}

}  // namespace
}  // namespace engine::phys::test
