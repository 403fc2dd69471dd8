#include <gtest/gtest.h>

#include <cmath>

#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "tests/support/Ground.h"
#include "tests/support/Harness.h"
#include "vehicle/CarCamera.h"
#include "vehicle/CarController.h"
#include "vehicle/CarFactory.h"
#include "vehicle/GameController.h"

using namespace engine;

namespace {

// The player's car at the origin facing +Z, the chase camera behind it at z = -7.5.
class CarCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::BuildScope scope(h.world());
        testing_support::addFlatGround();
        car = h->instantiate(vehicle::makeCarPrefab({}), {0, 0.05f, 0}, Quat(1, 0, 0, 0));
        auto* eye = GameObject::create("Main Camera");
        lens = eye->addComponent<Camera>();
        camera = eye->addComponent<vehicle::CarCamera>();
    }
    void select() {
        vehicle::GameController::get().selectPlayerCar(car->getComponent<vehicle::CarController>());
        h.seconds(1.0);
    }
    // A static box (or the body of a parked rival) centred at `at`.
    GameObject* obstacle(const char* name, Vec3 at, Vec3 size, bool body = false) {
        auto* go = GameObject::create(name);
        go->transform().setPosition(at);
        if (body) go->addComponent<Rigidbody>()->setKinematic(true);
        go->addComponent<BoxCollider>()->setSize(size);
        return go;
    }
    // Nothing but the player's car (and the ground under it) within reach of the near plane's corners in
    // a 16:9 window: nearer, the near plane cuts into it and the screen shows it from inside.
    bool clear() {
        const float t = std::tan(glm::radians(lens->fieldOfView) * 0.5f);
        const float reach = lens->nearClipPlane * std::sqrt(1.f + t * t * (1.f + 16.f * 16.f / 81.f));
        for (Collider* c : h->physics().overlapSphere(camera->transform().position(), reach, false))
            if (c->gameObject().name() != "Ground" && !c->transform().isChildOf(&car->transform()))
                return false;
        return true;
    }
    float behind() const { return car->transform().position().z - camera->transform().position().z; }

    testing_support::Harness h;
    GameObject* car = nullptr;
    vehicle::CarCamera* camera = nullptr;
    Camera* lens = nullptr;
};

TEST_F(CarCameraTest, StaysOutOfRivalsPolesAndWalls) {
    struct Case {
        const char* what;
        Vec3 at, size;
        bool body;
        float maxBehind;  // the camera stops at least this close to the car
    };
    const Case cases[] = {
        // A rival van 6 m behind, its front at z = -3.9 and tall enough to block the view over it.
        {"rival behind", {0, 1.4f, -6}, {1.9f, 2.8f, 4.2f}, true, 3.9f - 0.3f},
        // A pole 0.15 m thick whose edge stands 0.2 m beside the line of sight: a ray passes it.
        {"pole beside the line", {0.3f, 2, -5}, {0.15f, 4, 0.15f}, false, 5.f},
        {"wall", {0, 2, -4}, {10, 4, 0.3f}, false, 4.f - 0.15f - 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* o = obstacle(c.what, c.at, c.size, c.body);
        select();
        camera->snap();
        h.frames(2);
        EXPECT_TRUE(clear()) << "camera at z = " << camera->transform().position().z;
        EXPECT_LT(behind(), c.maxBehind);
        EXPECT_GT(behind(), 0.5f) << "still behind the car";
        Object::destroy(o);
        h.frames(1);
    }
    select();
    camera->snap();
    h.frames(2);
    EXPECT_NEAR(behind(), camera->distance, 0.3f) << "nothing in the way: the full distance";
}

// Rivals passing close by -- across behind the car, overtaking beside it, a van cutting in right behind
// -- never have the camera inside them, frame after frame, whether they come slowly or fast.
TEST_F(CarCameraTest, APassingRivalNeverHasTheCameraInside) {
    struct Pass {
        const char* what;
        Vec3 from, velocity, size;
    };
    const Pass passes[] = {
        {"van crossing behind", {-8, 1.4f, -7.5f}, {12, 0, 0}, {1.9f, 2.8f, 4.2f}},
        {"van crossing fast", {-10, 1.4f, -6.5f}, {30, 0, 0}, {1.9f, 2.8f, 4.2f}},
        {"car overtaking beside", {2.2f, 0.7f, -14}, {0, 0, 14}, {1.8f, 1.4f, 4.2f}},
        {"van overtaking close", {2.3f, 1.4f, -16}, {0, 0, 25}, {1.9f, 2.8f, 4.2f}},
        {"van dropping in behind", {2.5f, 1.4f, -7.f}, {-4, 0, 0}, {1.9f, 2.8f, 4.2f}},
    };
    select();
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.what);
        camera->snap();
        h.frames(30);
        GameObject* rival = obstacle("Rival", p.from, p.size, true);
        size_t inside = 0;
        for (int frame = 0; frame < 90; ++frame) {
            rival->transform().setPosition(p.from + p.velocity * (static_cast<float>(frame) / 60.f));
            h.frames(1);
            if (!clear()) ++inside;
        }
        EXPECT_EQ(inside, 0u) << "frames with the camera inside the rival";
        EXPECT_GT(behind(), 0.5f);
        EXPECT_LT(std::abs(car->transform().position().z), 0.2f) << "the rivals pass without touching";
        Object::destroy(rival);
        h.frames(1);
    }
}

TEST_F(CarCameraTest, SmoothingDoesNotCarryTheCameraThroughAWall) {
    select();
    camera->snap();
    h.frames(30);
    ASSERT_NEAR(behind(), camera->distance, 0.3f);
    // A wall appears between the settled camera and the car: the very next frame the camera is in front.
    obstacle("wall", {0, 2, -5}, {10, 4, 0.3f});
    h.frames(1);
    EXPECT_LT(behind(), 5.f - 0.15f);
    EXPECT_TRUE(clear());
    h.frames(30);
    EXPECT_LT(behind(), 5.f - 0.15f);
    EXPECT_TRUE(clear());
}

}  // namespace
