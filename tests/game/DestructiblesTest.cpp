/*
 * Checks what breaks when a car hits it, what that scores and what is left behind, on a small lot
 * built in code. The base fixture builds the lot, and each case adds its own prop, hands it a
 * contact by calling the handler directly, then runs frames so that removals and spawned copies
 * show up in the world. Expectations on a component that removes itself are therefore read before
 * the next frame, and those on the world after it. Scores add up in the one ChaosManager of the
 * fixture, so later expectations in a case include what earlier hits gained. The second fixture
 * adds a barrel with two boxes at different distances and follows the blast through its sphere,
 * effect, sound and thrown bodies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/components/AudioSource.h"
#include "engine/components/AudioSystem.h"
#include "engine/components/Collider.h"
#include "engine/components/ConfigurableJoint.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/destruction/BushDestructable.h"
#include "game/destruction/BushSplush.h"
#include "game/destruction/CarSearch.h"
#include "game/destruction/ChaosManager.h"
#include "game/destruction/DestructableHealth.h"
#include "game/destruction/DestructableProp.h"
#include "game/destruction/Explosion.h"
#include "game/destruction/PhysicsJointSetup.h"
#include "tests/support/Ground.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/CarFactory.h"
#include "vehicle/GameController.h"

using namespace engine;

namespace {

// Objects already marked for destruction are left out, so the count is of what stays in the world
// even while a removal is still pending.
int countNamed(World& w, const std::string& name) {
    int n = 0;
    for (const auto& go : w.objects()) n += go->name() == name && !go->isDestroying() ? 1 : 0;
    return n;
}

Prefab marker(const std::string& name) {
    return Prefab{name, [](GameObject& go) { go.addComponent<MeshRenderer>(); }};
}

// A lot with a chaos manager, the player's car, a traffic car and a plain crate. Contacts are handed to
// the components as the physics step would (the car's own collider entering their trigger), so each case
// sees exactly one contact.
class DestructiblesTest : public ::testing::Test {
protected:
    // The cars stand 30 m from the origin, where prop() places its objects, so no car touches a
    // prop by itself and the handlers see just the contacts a case passes in.
    void SetUp() override {
        World::BuildScope scope(h.world());
        testing_support::addFlatGround();
        manager = GameObject::create("ChaosManager")->addComponent<ChaosManager>();
        // Both cars come from the same prefab, so the selection below is the one thing that tells
        // the player's car from the traffic car.
        const Prefab car = vehicle::makeCarPrefab({});
        player = h->instantiate(car, {0, 0.05f, -30}, Quat(1, 0, 0, 0));
        traffic = h->instantiate(car, {10, 0.05f, -30}, Quat(1, 0, 0, 0));
        vehicle::GameController::get().selectPlayerCar(player->getComponent<vehicle::CarController>());
        crate = GameObject::create("Crate");
        crate->transform().setPosition({-10, 0.5f, -30});
        crateCollider = crate->addComponent<BoxCollider>();
        crate->addComponent<Rigidbody>();
    }
    void settle() { h.seconds(1.05); }  // past the first second, when nothing breaks yet
    // The first collider in the car's hierarchy stands for the whole car. The result is
    // dereferenced unchecked, so the object passed must have a collider on itself or a child.
    Collider& colliderOf(GameObject* car) { return *car->getComponentInChildren<Collider>(); }
    // Each prop gets a parent of its own, so that a case can check that a broken copy ends up
    // beside the prop and not under it. The holder keeps its default transform, which makes the
    // local scale given here the world scale too.
    GameObject* prop(const char* name, Vec3 scale = Vec3(1)) {
        World::BuildScope scope(h.world());
        auto* holder = GameObject::create(std::string(name) + "Holder");
        auto* go = GameObject::create(name, &holder->transform());
        go->transform().setPosition({0, 0.5f, 0});
        go->transform().setLocalScale(scale);
        go->addComponent<BoxCollider>();
        return go;
    }
    testing_support::Harness h;
    ChaosManager* manager = nullptr;
    GameObject *player = nullptr, *traffic = nullptr, *crate = nullptr;
    Collider* crateCollider = nullptr;
};

// The search starts two levels below the car. A depth of 1 already finds it, so the depth does not
// count levels: the search runs while searchId is below the depth, as 0 of 1 or 0 of 5, and gives
// null at 0 of 0 or 3 of 3.
TEST_F(DestructiblesTest, TheCarSearchClimbsTheHierarchyUnlessSwitchedOff) {
    auto* part = GameObject::create("Part", &player->transform());
    auto* deeper = GameObject::create("Deeper", &part->transform());
    auto* car = player->getComponent<vehicle::CarController>();
    EXPECT_EQ(findCarController(&deeper->transform(), 0, 1), car);
    EXPECT_EQ(findCarController(&deeper->transform(), 0, 5), car);
    EXPECT_EQ(findCarController(&deeper->transform(), 0, 0), nullptr) << "depth 0 switches it off";
    EXPECT_EQ(findCarController(&deeper->transform(), 3, 3), nullptr) << "searchId past the depth";
    EXPECT_EQ(findCarController(&crate->transform(), 0, 5), nullptr);
    EXPECT_EQ(findCarController(nullptr, 0, 5), nullptr);
    EXPECT_TRUE(isPlayerCar(car));
    EXPECT_FALSE(isPlayerCar(traffic->getComponent<vehicle::CarController>()));
}

TEST_F(DestructiblesTest, APropSurvivesTheFirstSecondThenOnlyThePlayerScores) {
    auto* go = prop("Bin");
    auto* p = go->addComponent<DestructableProp>();
    // The helper adds a plain BoxCollider, and it is the prop component that turns it into a
    // trigger.
    h.frames(1);
    EXPECT_TRUE(go->getComponent<Collider>()->isTrigger());
    p->onTriggerEnter(colliderOf(player));
    EXPECT_FALSE(p->destroyed) << "touched during the first second";
    settle();
    p->onTriggerEnter(*crateCollider);
    EXPECT_FALSE(p->destroyed) << "a crate is no car";
    p->onTriggerEnter(colliderOf(player));
    EXPECT_TRUE(p->destroyed);
    EXPECT_FLOAT_EQ(manager->gainedScore, 5.f) << "10 raw points";
    // Component and collider are removed by the end of this frame, so p must not be used after it;
    // the checks below ask the object again.
    h.frames(1);
    EXPECT_NEAR(go->transform().localScale().y, 0.05f, 1e-6f) << "flattened";
    EXPECT_FALSE(go->getComponent<DestructableProp>());
    EXPECT_FALSE(go->getComponent<Collider>());

    // This prop is made after the first second and breaks without a wait of its own, so the grace
    // period does not start anew with each prop.
    auto* other = prop("Post")->addComponent<DestructableProp>();
    other->onTriggerEnter(colliderOf(traffic));
    EXPECT_TRUE(other->destroyed) << "any car breaks it";
    EXPECT_FLOAT_EQ(manager->gainedScore, 5.f) << "a traffic car scores nothing";
}

TEST_F(DestructiblesTest, ABrokenPropShowsItsCopyScaledByThePropsScale) {
    // Built in a scope, as a scene is: the template is set before the component wakes.
    GameObject* built = nullptr;
    DestructableProp* q = nullptr;
    {
        World::BuildScope scope(h.world());
        built = prop("Crate2");
        q = built->addComponent<DestructableProp>();
        q->_destroyedPrefab = marker("CrateBroken");
        // With splush off the prop is replaced by its broken copy; left on, as in the case before,
        // it is flattened and stays.
        q->splush = false;
    }
    ASSERT_TRUE(q->destroyedGO);
    EXPECT_FALSE(q->destroyedGO->activeSelf());
    // The copy is scaled by the length of the prop's scale: for (1, 1, 1) that is the square root
    // of 3, about 1.732, and not 1.
    EXPECT_NEAR(q->destroyedGO->transform().localScale().x, std::sqrt(3.f), 1e-4f);
    EXPECT_EQ(q->destroyedGO->transform().parent(), built->transform().parent());
    settle();
    q->onTriggerEnter(colliderOf(player));
    // The copy exists from the moment the prop wakes and is merely switched on by the hit. It is
    // read here, before the frame that removes the prop and q with it.
    EXPECT_TRUE(q->destroyedGO->activeSelf());
    h.frames(1);
    EXPECT_EQ(countNamed(h.world(), "Crate2"), 0) << "not flattened: removed";
    EXPECT_EQ(countNamed(h.world(), "CrateBroken"), 1);
}

TEST_F(DestructiblesTest, BushesFlattenOrBreakIntoTheirModel) {
    auto* go = prop("Bush");
    auto* splush = go->addComponent<BushSplush>();
    settle();
    splush->onTriggerEnter(colliderOf(traffic));
    EXPECT_TRUE(splush->destroyed);
    EXPECT_NEAR(go->transform().localScale().y, 0.15f, 1e-6f);
    // Raw points do not convert at a fixed rate: 5 give 3 here, while 10 give 5 and 300 give 72 in
    // the other cases.
    EXPECT_FLOAT_EQ(manager->gainedScore, 3.f) << "any car flattens a bush and scores 5 raw points";
    h.frames(1);
    EXPECT_FALSE(go->getComponent<BushSplush>());
    EXPECT_EQ(countNamed(h.world(), "Bush"), 1) << "the flattened bush stays";

    GameObject* bare = prop("BareBush");
    // Added outside a build scope, the component wakes at once, before a model could be set. That
    // is why the next bush is built inside one.
    bare->addComponent<BushDestructable>();
    h.frames(1);
    EXPECT_FALSE(bare->getComponent<BushDestructable>()) << "without a broken model it removes itself";

    GameObject* withModel = nullptr;
    {
        World::BuildScope scope(h.world());
        withModel = prop("ModelBush");
        withModel->addComponent<BushDestructable>()->destroyedPrefab = marker("BrokenBush");
    }
    auto* bush = withModel->getComponent<BushDestructable>();
    ASSERT_TRUE(bush && bush->destroyedObject);
    EXPECT_FALSE(bush->destroyedObject->activeSelf());
    // Parent and broken model are fetched while the bush still exists; the frame after the hit
    // removes it, and its component can no longer be asked.
    Transform* parent = withModel->transform().parent();
    bush->onTriggerEnter(*crateCollider);
    EXPECT_FALSE(withModel->isDestroying());
    bush->onTriggerEnter(colliderOf(player));
    GameObject* broken = bush->destroyedObject.get();
    h.frames(1);
    ASSERT_EQ(countNamed(h.world(), "BrokenBush"), 1);
    EXPECT_TRUE(broken->activeSelf());
    EXPECT_EQ(broken->transform().parent(), parent);
    EXPECT_EQ(countNamed(h.world(), "ModelBush"), 0);
}

TEST_F(DestructiblesTest, APropWithHealthShowsHitsSurvivesOneAndShattersOnTheSecond) {
    GameObject* go = nullptr;
    {
        World::BuildScope scope(h.world());
        go = prop("Kiosk");
        auto* health = go->addComponent<DestructableHealth>();
        health->DamagePrefab = marker("Sparks");
        health->DestroyedPrefab = marker("KioskWreck");
    }
    auto* health = go->getComponent<DestructableHealth>();
    // A blow does a fiftieth of its strength as damage: 30000 / 50 = 600, which leaves 1000 - 600
    // = 400. The second such blow exceeds what is left and shatters the kiosk.
    health->TakeHit(30000.f, {0, 0, 0});  // damage 600 > 100
    EXPECT_FLOAT_EQ(health->health, 400.f);
    h.frames(1);
    EXPECT_EQ(countNamed(h.world(), "Sparks"), 1);
    EXPECT_EQ(countNamed(h.world(), "Kiosk"), 1);
    EXPECT_NEAR(h->find("Sparks")->transform().position().y, 1.f, 1e-5f) << "raised by 1";
    health->TakeHit(2000.f, {0, 0, 0});  // damage 40: no effect
    h.frames(1);
    EXPECT_EQ(countNamed(h.world(), "Sparks"), 1);
    // The first of these two blows takes the last 400 and shatters the kiosk. The second reaches
    // an object that is already broken but not yet removed, and must add neither score nor sparks:
    // hence 72 once, and two sparks in all, one from the opening blow and one from this.
    health->TakeHit(30000.f, {0, 0, 0});
    health->TakeHit(30000.f, {0, 0, 0});  // a second contact of the same step
    EXPECT_FLOAT_EQ(manager->gainedScore, 72.f) << "300 raw points, once";
    h.frames(1);
    EXPECT_EQ(countNamed(h.world(), "Kiosk"), 0);
    EXPECT_EQ(countNamed(h.world(), "KioskWreck"), 1);
    ASSERT_EQ(countNamed(h.world(), "Sparks"), 2);
    // Just over the 2 s lifetime, counted from the younger of the two effects; the older one is a
    // few frames ahead.
    h.seconds(2.1);
    EXPECT_EQ(countNamed(h.world(), "Sparks"), 0) << "hit effects live 2 s";

    // Bad blows change nothing.
    {
        World::BuildScope scope(h.world());
        go = prop("Kiosk2");
        go->addComponent<DestructableHealth>();
    }
    health = go->getComponent<DestructableHealth>();
    // The blows follow one another on the same object without a reset, so a single one getting
    // through would show in the final health. NaN matters most: once subtracted, it would leave
    // the health NaN for good.
    for (float bad : {NAN, -5000.f, 0.f, INFINITY}) health->TakeHit(bad, {0, 0, 0});
    EXPECT_FLOAT_EQ(health->health, 1000.f);
}

TEST_F(DestructiblesTest, ALoosePartWeighsByItsScaleAndTearsOffNearTheCarForPoints) {
    // 173.2 is the mass of a part at scale 1, so these 31 points are the ones the real tear at the
    // end must give. A mass that is not a number still yields a valid count, 10.
    EXPECT_EQ(PhysicsJointSetup::tornPoints(173.2f), 31);
    EXPECT_EQ(PhysicsJointSetup::tornPoints(NAN), 10);
    // The expected mass at scale 1 is 100 times the length of the scale, 173.205. The same product
    // would be 346.4 at scale 2 and 8.66 at scale 0.05, but both expect 100: a part outside the
    // accepted range gets a standard mass.
    struct Case {
        Vec3 scale;
        float angleLimit;
        float mass;
    } cases[] = {{Vec3(1), 0.f, 173.205f}, {Vec3(2), 0.f, 100.f}, {Vec3(0.05f), 15.f, 100.f}};
    for (const Case& c : cases) {
        GameObject* go = nullptr;
        {
            World::BuildScope scope(h.world());
            go = prop("Sign");
            go->transform().setLocalScale(c.scale);
            // The limit is set before the scope closes because the joint is built from it when the
            // component wakes. Zero locks the turn about Y, and 15 makes it limited.
            go->addComponent<PhysicsJointSetup>()->angleLimit = c.angleLimit;
        }
        auto* setup = go->getComponent<PhysicsJointSetup>();
        ASSERT_TRUE(setup->rb && setup->joint);
        EXPECT_NEAR(setup->mass, c.mass, 0.01f);
        EXPECT_NEAR(setup->rb->mass(), c.mass, 0.01f);
        // The joint's strength follows the mass: 173.205 * 300 is about 51962, and 100 * 300 is
        // 30000.
        EXPECT_NEAR(setup->joint->breakForce, c.mass * 300.f, 1.f);
        EXPECT_EQ(setup->joint->xMotion, JointMotion::Locked);
        EXPECT_EQ(setup->joint->angularYMotion,
                  c.angleLimit != 0.f ? JointMotion::Limited : JointMotion::Locked);
    }
    // A joint the scene made itself is left alone.
    {
        World::BuildScope scope(h.world());
        auto* go = prop("Gate");
        auto* own = go->addComponent<ConfigurableJoint>();
        // Far below the 51962 that the setup would give a part of this scale, so an overwritten
        // joint could not go unnoticed.
        own->breakForce = 5.f;
        go->addComponent<PhysicsJointSetup>();
    }
    EXPECT_FLOAT_EQ(h->find("Gate")->getComponent<ConfigurableJoint>()->breakForce, 5.f);

    // A real tear: a part 3 m from the car, shoved hard enough to break its joint.
    GameObject* sign = nullptr;
    {
        World::BuildScope scope(h.world());
        sign = prop("TornSign");
        sign->transform().setPosition(player->transform().position() + Vec3(3, 1, 0));
        sign->addComponent<PhysicsJointSetup>();
    }
    // Points for a torn part depend on the car being near, so the manager needs the player's body
    // before the joint breaks.
    manager->playerRB = player->getComponent<Rigidbody>();
    h.frames(2);
    auto* setup = sign->getComponent<PhysicsJointSetup>();
    const Vec3 before = sign->transform().position();
    h.frames(5);
    EXPECT_LT(glm::length(sign->transform().position() - before), 0.05f) << "held by its joint";
    // An impulse of 200000 on 173.2 kg asks for a speed change of about 1155 m/s, far beyond what
    // the joint can hold. It acts along Z while the car lies along X, so the sign flies past the
    // car and not into it.
    setup->rb->addForce({0, 0, 200000.f}, ForceMode::Impulse);
    h.frames(5);
    EXPECT_TRUE(setup->joint->broken());
    EXPECT_TRUE(setup->rb->interpolate);
    EXPECT_FLOAT_EQ(manager->gainedScore, static_cast<float>(ChaosManager::chaosPoints(31)));
}

// Explosives: a barrel with its shock sphere, an effect template, and loose boxes around it.
class ExplosionTest : public DestructiblesTest {
protected:
    // The base lot is finished, with its own scope closed, before the barrel is built. The
    // barrel's references are set inside the second scope, so they are in place when it wakes.
    void SetUp() override {
        DestructiblesTest::SetUp();
        World::BuildScope scope(h.world());
        auto* holder = GameObject::create("Barrels");
        barrelGo = GameObject::create("Barrel", &holder->transform());
        barrelGo->transform().setPosition({0, 0.5f, 0});
        barrelGo->addComponent<BoxCollider>();
        auto* mr = barrelGo->addComponent<MeshRenderer>();
        barrel = barrelGo->addComponent<Explosion>();
        barrel->mesh = mr;
        barrel->FX = marker("Blast");
        auto* sphere = GameObject::create("Shock", &barrelGo->transform());
        // The sphere starts at nothing because its growth is added to the scale it has.
        sphere->transform().setLocalScale(Vec3(0));
        barrel->sphere = sphere;
        auto box = [](const char* name, Vec3 at) {
            auto* go = GameObject::create(name);
            go->transform().setPosition(at);
            go->addComponent<BoxCollider>();
            auto* rb = go->addComponent<Rigidbody>();
            rb->setMass(20);
            return rb;
        };
        // One box stands 4 m from the barrel and the other 16 m, so the blast's reach must lie
        // between the two.
        nearBox = box("NearBox", {4, 0.5f, 0});
        farBox = box("FarBox", {16, 0.5f, 0});
    }
    // Fills in who was hit, as a physics contact would, and leaves the remaining fields of the
    // contact at their defaults.
    Collision bumpBy(GameObject* other) {
        Collision c;
        c.gameObject = other;
        c.collider = other->getComponentInChildren<Collider>();
        c.rigidbody = c.collider ? c.collider->attachedRigidbody() : nullptr;
        return c;
    }
    GameObject* barrelGo = nullptr;
    Explosion* barrel = nullptr;
    Rigidbody *nearBox = nullptr, *farBox = nullptr;
};

TEST_F(ExplosionTest, OnlyACarSetsItOffAndItThrowsWhatIsInReach) {
    h.frames(2);
    EXPECT_FALSE(barrel->sphere->activeSelf());
    barrel->onCollisionEnter(bumpBy(crate));
    EXPECT_FALSE(barrel->isExploded) << "a crate is no car";
    // The tag alone makes an object count as a car: this one has no controller and no collider.
    auto* tagged = GameObject::create("Tagged");
    tagged->setTag("Car");
    EXPECT_TRUE(Explosion::isCarObject(*tagged));
    EXPECT_TRUE(Explosion::isCarObject(*player));

    barrel->onCollisionEnter(bumpBy(player));
    EXPECT_TRUE(barrel->isExploded);
    EXPECT_FALSE(barrel->mesh->enabled());
    EXPECT_TRUE(barrel->sphere->activeSelf());
    EXPECT_EQ(barrel->sphere->transform().parent(), barrelGo->transform().parent()) << "outlives the barrel";
    h.frames(1);
    EXPECT_EQ(countNamed(h.world(), "Blast"), 1);
    EXPECT_GT(nearBox->velocity().x, 1.f) << "thrown away from the blast";
    EXPECT_GT(nearBox->velocity().y, 0.f) << "and upwards";
    EXPECT_NEAR(glm::length(farBox->velocity()), 0.f, 0.05f) << "out of reach";

    // Shown again by hand, since the mesh is already hidden after the blast and a second contact
    // could otherwise prove nothing.
    barrel->mesh->setEnabled(true);
    barrel->onCollisionEnter(bumpBy(traffic));
    EXPECT_FALSE(barrel->mesh->enabled()) << "the mesh is hidden again";
    h.frames(1);
    EXPECT_EQ(countNamed(h.world(), "Blast"), 1) << "no second blast";

    // The sphere grows at 2 a second from nothing (at the blast, then each of the 20 frames since), and
    // the barrel switches off 0.1 s after it is full size.
    h.seconds(0.3);
    // The 20 frames are one after the blast, one after the second contact and 18 in the 0.3 s, so
    // the scale is 21 * 2 / 60 = 0.7. Full size, 1, comes at 0.5 s and the switch-off at 0.6 s;
    // the next wait ends at about 0.73 s.
    EXPECT_NEAR(barrel->sphere->transform().localScale().x, 21.f * 2.f / 60.f, 1e-3f);
    EXPECT_TRUE(barrelGo->activeSelf());
    h.seconds(0.4);
    EXPECT_FALSE(barrelGo->activeSelf());
    EXPECT_FALSE(barrel->sphere->activeSelf());
    EXPECT_FALSE(manager->gainedScore > 0.f) << "a blast scores nothing itself";
}

TEST_F(ExplosionTest, AtTimeScaleZeroTheSphereHoldsAndTheBarrelStays) {
    h.frames(2);
    Time::setTimeScale(0.f);
    // The sphere takes its first growth step in the blast itself. This frame makes the scaled
    // frame time zero beforehand; at normal speed that step would already add 2 / 60, about 0.033.
    h.frames(1);
    barrel->Explode();
    h.seconds(2.0);
    EXPECT_NEAR(barrel->sphere->transform().localScale().x, 0.f, 1e-6f);
    EXPECT_TRUE(barrelGo->activeSelf());
    Time::setTimeScale(1.f);
    // The barrel needs 0.6 s of scaled time from here, as if the 2 s at scale zero had not passed.
    h.seconds(1.0);
    EXPECT_FALSE(barrelGo->activeSelf());
}

TEST_F(ExplosionTest, TheBlastSoundsOnceAtARaisedPitch) {
    auto* sound = GameObject::create("Sound")->addComponent<AudioSource>();
    sound->clip = h->audio().clip("explosion");
    barrel->explosionSource = sound;
    h.frames(2);
    barrel->Explode();
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_FLOAT_EQ(sound->volume, 0.3f);
    EXPECT_GE(sound->pitch, 2.f);
    EXPECT_LE(sound->pitch, 3.25f);
    // The pitch is only known to lie in a range, so the value actually used is kept to show that
    // the second call leaves it alone.
    const float pitch = sound->pitch;
    barrel->Explode();
    EXPECT_EQ(sound->pitch, pitch) << "no second blast, no second sound";
    h.seconds(0.65);  // the barrel is off after 0.6 s; the clip lasts 2.5 s / pitch, at least 0.77 s
    EXPECT_FALSE(barrelGo->activeSelf());
    EXPECT_TRUE(sound->isPlaying()) << "a source beside the barrel outlives it";
}

TEST_F(ExplosionTest, ACarBlastCentresOnItsSpawnPoint) {
    auto* point = GameObject::create("Centre");
    // Seen from x = 8 the near box at x = 4 lies on the negative side. A blast centred on the
    // barrel at x = 0 would throw it the other way, so the sign of its velocity tells the two
    // centres apart.
    point->transform().setPosition({8, 0.5f, 0});  // between the boxes: the near one is thrown back
    barrel->spawnPoint = point;
    barrel->isCar = true;
    h.frames(2);
    barrel->Explode();
    h.frames(1);
    EXPECT_LT(nearBox->velocity().x, -1.f);
    EXPECT_NEAR(h->find("Blast")->transform().position().x, 8.f, 1e-4f) << "the effect at the spawn point";
}

}  // namespace
