/*
 * Checks how a car takes damage, from real collisions with a wall and from direct calls that need
 * no physics steps. Both cars come from one prefab and begin with the same body mesh, so comparing
 * mesh pointers shows whether a dent went into a private copy, and the second car shows that the
 * shared mesh stayed whole. The shared pointer has to be read before the first blow, because
 * afterwards the struck car points elsewhere.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Mesh.h"
#include "tests/support/Ground.h"
#include "tests/support/Harness.h"
#include "vehicle/CarDamage.h"
#include "vehicle/CarFactory.h"

using namespace engine;
using vehicle::CarDamage;

namespace {

class CarDamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::BuildScope scope(h.world());
        testing_support::addFlatGround();
        auto* wall = GameObject::create("Wall");
        // Centred at z = 12 and 1 m deep, so the face the car meets is at z = 11.5.
        wall->transform().setPosition({0, 1.5f, 12});
        wall->addComponent<BoxCollider>()->setSize({20, 3, 1});
        const Prefab prefab = vehicle::makeCarPrefab({});  // one model shared by both copies
        car = h->instantiate(prefab, {0, 0.05f, 0}, Quat(1, 0, 0, 0));
        twin = h->instantiate(prefab, {-8, 0.05f, 0}, Quat(1, 0, 0, 0));
    }
    CarDamage* damage(GameObject* g) { return g->getComponent<CarDamage>(); }
    // The raw pointer is for comparing identity: equal pointers mean one shared mesh, whatever the
    // vertices hold. The twin still refers to the undented mesh after the car has switched to its
    // copy.
    const Mesh* bodyMesh(GameObject* g) {
        return g->transform().find("Body")->gameObject().getComponent<MeshRenderer>()->mesh.get();
    }
    // Into the wall 12 m ahead at `speed`; the hits `onDamage` reported.
    std::vector<CarDamage::Hit> crash(float speed) {
        std::vector<CarDamage::Hit> hits;
        damage(car)->onDamage.addListener([&hits](const CarDamage::Hit& hit) { hits.push_back(hit); });
        // Lets the car settle from its 5 cm drop before it gets its speed. The listener is already
        // attached, so a hit during the landing would count too.
        h.seconds(0.5);
        car->getComponent<Rigidbody>()->setVelocity({0, 0, speed});
        h.seconds(2.0);
        return hits;
    }
    testing_support::Harness h;
    GameObject* car = nullptr;
    GameObject* twin = nullptr;
};

struct CrashCase {
    float speed;
    bool damaged;
    bool bumperHangs;
};
// CarDamageTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CrashTest : public CarDamageTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashTest, OnlyHardContactsDamageAndDentTheFront) {
    const CrashCase& c = GetParam();
    const Mesh* shared = bodyMesh(car);
    const std::vector<CarDamage::Hit> hits = crash(c.speed);
    CarDamage* d = damage(car);
    float reported = 0;
    for (const auto& hit : hits) {
        reported += hit.amount;
        EXPECT_GT(hit.amount, 0.f);
        EXPECT_NE(hit.other, nullptr);
        EXPECT_GT(hit.point.z, 9.f) << "at the wall";
        EXPECT_LT(hit.impulse.z, 0.f) << "pushed back from the wall";
    }
    if (!c.damaged) {
        EXPECT_TRUE(hits.empty()) << c.speed << " m/s";
        EXPECT_EQ(d->health(), d->maxHealth);
        EXPECT_EQ(bodyMesh(car), shared) << "no copy of the body for a car without a mark";
        return;
    }
    ASSERT_FALSE(hits.empty()) << c.speed << " m/s";
    // Health stops at zero, so the hits may add up to more than was lost: with 100 health, 130
    // reported must show as 100 lost.
    EXPECT_NEAR(d->maxHealth - d->health(), std::min(reported, d->maxHealth), 1e-3f);
    EXPECT_GT(d->dentedVertexCount(), 10);
    EXPECT_NE(bodyMesh(car), shared) << "the car dents its own copy";
    EXPECT_EQ(bodyMesh(twin), shared) << "its twin stays whole";
    // Dents sit at the front and never go deeper than the cap.
    const Mesh* own = bodyMesh(car);
    float deepest = 0, frontmost = -1e9f, rearmost = 1e9f;
    // Vertices are paired by index, so the copy must keep the order of the shared mesh. Front and
    // rear are judged by the undented z, which a dent cannot shift.
    for (size_t i = 0; i < own->positions.size(); ++i) {
        const float moved = glm::length(own->positions[i] - shared->positions[i]);
        deepest = std::max(deepest, moved);
        if (moved > 1e-4f) {
            frontmost = std::max(frontmost, shared->positions[i].z);
            rearmost = std::min(rearmost, shared->positions[i].z);
        }
    }
    EXPECT_LE(deepest, d->maxDent + 1e-4f);
    EXPECT_GT(rearmost, 0.f) << "nothing behind the middle moved";
    EXPECT_EQ(d->bumperHang(0) > 0, c.bumperHangs);
    EXPECT_EQ(d->bumperHang(1), 0.f) << "the back bumper was not hit";
}

INSTANTIATE_TEST_SUITE_P(Speeds, CrashTest,
                         ::testing::Values(CrashCase{1.5f, false, false}, CrashCase{12.f, true, true},
                                           CrashCase{30.f, true, true}));

TEST_F(CarDamageTest, DirectDamageIgnoresBadValuesAndStopsAtZero) {
    CarDamage* d = damage(car);
    int events = 0;
    d->onDamage.addListener([&events](const CarDamage::Hit&) { ++events; });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {0.f, -5.f, nan, inf, -inf}) d->ApplyDamage(bad, {0, 1, 2}, {0, 0, -1});
    EXPECT_EQ(events, 0);
    EXPECT_EQ(d->health(), d->maxHealth);
    d->ApplyDamage(30, {nan, 0, 0}, {nan, nan, nan});  // a bad point or direction still hurts, safely
    EXPECT_EQ(events, 1);
    EXPECT_FLOAT_EQ(d->health(), 70.f);
    // 70 left minus 500 ends at 0, not at -430. The point is behind the car's middle and the push
    // runs forward.
    d->ApplyDamage(500, {0, 1, -2.1f}, {0, 0, 1});
    EXPECT_EQ(d->health(), 0.f);
    EXPECT_TRUE(d->isWrecked());
    EXPECT_GT(d->bumperHang(1), 0.f) << "a blow at the tail loosens the back bumper";
    // One NaN or infinity makes the whole sum non-finite, so a single check covers all three
    // coordinates.
    for (const Vec3& p : bodyMesh(car)->positions) ASSERT_TRUE(std::isfinite(p.x + p.y + p.z));
}

TEST_F(CarDamageTest, RestoreMakesTheCarNewAndOnlyTheRepairActionCallsTheHook) {
    int hooks = 0, restored = 0;
    CarDamage::onRestoreAction = [&hooks] { ++hooks; };
    CarDamage* d = damage(car);
    d->onRestored.addListener([&restored] { ++restored; });
    const Mesh* shared = bodyMesh(car);
    // Taken before the blow, as the pose to return to; for unit quaternions a dot product of 1
    // means the same rotation.
    const Quat bumperRest = car->transform().find("Parts/FrontBumpers")->localRotation();
    d->ApplyDamage(80, {0, 1, 2.2f}, {0, 0, -1});
    ASSERT_NE(bodyMesh(car), shared);
    ASSERT_GT(d->bumperHang(0), 0.f);

    d->Restore();
    EXPECT_EQ(d->health(), d->maxHealth);
    // The same pointer as before the damage: the dented copy is given up, not straightened in
    // place.
    EXPECT_EQ(bodyMesh(car), shared);
    EXPECT_EQ(d->dentedVertexCount(), 0);
    EXPECT_EQ(d->bumperHang(0), 0.f);
    const Quat q = car->transform().find("Parts/FrontBumpers")->localRotation();
    EXPECT_NEAR(glm::dot(q, bumperRest), 1.f, 1e-5f);
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(hooks, 0) << "a plain restore (online play) shows no ad";

    d->ApplyDamage(10, {0, 1, 2.2f}, {0, 0, -1});
    d->RestoreCar();
    EXPECT_EQ(d->health(), d->maxHealth);
    EXPECT_EQ(restored, 2);
    EXPECT_EQ(hooks, 1);
    // The hook is static and its lambda refers to the local counter, so it must be emptied before
    // the test returns.
    CarDamage::onRestoreAction = {};
    d->RestoreCar();  // no hook set: fine
    EXPECT_EQ(restored, 3);
}

}  // namespace
