#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "tests/support/Ground.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/CarFactory.h"
#include "vehicle/CarModel.h"
#include "vehicle/CarPart.h"
#include "vehicle/GameController.h"
#include "vehicle/WheelCollider.h"

// The visible wheels of a driven car: every wheel group under a position turns with the road speed
// and steers with the collider.

using namespace engine;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

class WheelVisualTest : public ::testing::TestWithParam<vehicle::CarStyle> {
protected:
    void SetUp() override {
        World::BuildScope scope(h.world());
        testing_support::addFlatGround();
        design.style = GetParam();
        car = h->instantiate(vehicle::makeCarPrefab(design), {0, 0.05f, 0}, Quat(1, 0, 0, 0));
        controller = car->getComponent<vehicle::CarController>();
        vehicle::GameController::get().selectPlayerCar(controller);
        h.seconds(1.0);
    }
    // A wheel pivot's rotation in the car's frame (the car's drawn pose is its transform here).
    Quat relative(size_t wheel) const {
        return glm::inverse(car->transform().rotation()) * controller->wheels[wheel].model->rotation();
    }
    // Yaw of the pivot's axle in the car's frame, degrees, positive to the right.
    float yaw(size_t wheel) const {
        const Vec3 axle = relative(wheel) * kRight;
        return glm::degrees(std::atan2(-axle.z, axle.x));
    }
    float spin(size_t wheel) const {
        const Quat q = relative(wheel);
        return 2.f * std::atan2(q.x, q.w);
    }
    // Every wheel group object under the pivot sits on it and turns with it.
    void expectGroupsFollow(size_t wheel) const {
        Transform* pivot = controller->wheels[wheel].model;
        ASSERT_EQ(pivot->childCount(), static_cast<size_t>(vehicle::CarModel::kWheelGroups));
        for (Transform* w : pivot->children()) {
            ASSERT_TRUE(w->gameObject().getComponent<vehicle::CarPart>());
            EXPECT_LT(glm::length(w->position() - pivot->position()), 1e-4f);
            const Quat expect = pivot->rotation() * w->localRotation();
            EXPECT_GT(std::abs(glm::dot(w->rotation(), expect)), 0.9999f) << w->gameObject().name();
        }
    }

    testing_support::Harness h;
    vehicle::CarDesign design;
    GameObject* car = nullptr;
    vehicle::CarController* controller = nullptr;
};

TEST_P(WheelVisualTest, WheelsRollWithTheRoadSpeed) {
    h->input().queueKey(Key::Up, true);
    h.seconds(2.0);
    // Over half a second, each wheel turns by distance / radius, forwards.
    const float dt = 1.f / 60.f;
    std::vector<float> last, turned(4, 0.f);
    for (size_t i = 0; i < 4; ++i) last.push_back(spin(i));
    float distance = 0.f;
    for (int f = 0; f < 30; ++f) {
        h.frames(1, dt);
        distance += glm::dot(car->getComponent<Rigidbody>()->velocity(), car->transform().forward()) * dt;
        for (size_t i = 0; i < 4; ++i) {
            float d = spin(i) - last[i];
            d = std::remainder(d, 2.f * kPi);
            turned[i] += d;
            last[i] = spin(i);
        }
    }
    ASSERT_GT(distance, 3.f) << "the car drives";
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(turned[i], distance / design.wheelRadius, 0.15f * distance / design.wheelRadius)
            << "wheel " << i;
        EXPECT_NEAR(yaw(i), 0.f, 0.5f) << "wheel " << i << " steers while driving straight";
        expectGroupsFollow(i);
    }
}

TEST_P(WheelVisualTest, FrontWheelsSteerWithTheColliders) {
    h->input().queueKey(Key::Right, true);
    h.seconds(0.6);
    for (size_t i = 0; i < 4; ++i) {
        const auto& w = controller->wheels[i];
        if (w.steer) {
            EXPECT_GT(w.collider->steerAngle, 10.f);
            EXPECT_NEAR(yaw(i), w.collider->steerAngle, 0.5f) << "wheel " << i;
        } else {
            EXPECT_NEAR(yaw(i), 0.f, 0.5f) << "wheel " << i;
        }
        // The pivot stays on its own corner of the car.
        const Vec3 local =
            glm::inverse(car->transform().rotation()) * (w.model->position() - car->transform().position());
        EXPECT_NEAR(local.x, w.collider->center.x, 0.01f) << "wheel " << i;
        EXPECT_NEAR(local.z, w.collider->center.z, 0.01f) << "wheel " << i;
        expectGroupsFollow(i);
    }
    h->input().queueKey(Key::Right, false);
    h->input().queueKey(Key::Left, true);
    h.seconds(1.0);
    for (size_t i = 0; i < 2; ++i) EXPECT_LT(yaw(i), -10.f) << "wheel " << i << " steers left";
}

INSTANTIATE_TEST_SUITE_P(Styles, WheelVisualTest,
                         ::testing::Values(vehicle::CarStyle::Sedan, vehicle::CarStyle::Kart,
                                           vehicle::CarStyle::Truck),
                         [](const auto& info) { return std::string(vehicle::carStyleName(info.param)); });

}  // namespace
