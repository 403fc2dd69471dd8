/*
 * Checks the camera components and a walking character by running frames in a test harness and
 * reading the resulting camera, fog and transform values. Objects are built by hand inside a
 * World::BuildScope, and their fields are set before it ends. At least one frame then runs before
 * anything is asserted about them. The draw-distance tests set the quality level and fog before
 * they create the camera, while the walker tests share a fixture and queue input that the
 * following frames consume.
 */
#include <gtest/gtest.h>

#include <optional>

#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/ConfigurableJoint.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/RenderSettings.h"
#include "game/flow/CameraController.h"
#include "game/flow/CharacterControl.h"
#include "game/flow/MainCameraController.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// Empty optionals mean that the level changes nothing and the camera and fog keep their own
// values.
struct LevelCase {
    int level;
    std::optional<float> fogEnd, farPlane;
};

TEST(CameraControllerTest, DrawDistanceFollowsTheQualityLevel) {
    // The far plane lies 5 or 50 units beyond the fog's end, so whatever gets clipped is already
    // past full fog.
    const LevelCase cases[] = {
        {0, 170.f, 175.f}, {1, 400.f, 450.f}, {2, 1000.f, 1050.f}, {3, std::nullopt, std::nullopt}};
    testing_support::Harness h;
    for (const LevelCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        // Starting afresh keeps the fog and camera of one level from leaking into the next case.
        h.restart();
        auto& q = h->quality();
        q.levels = QualitySettings::defaultLevels();
        q.levels.push_back(q.levels.back());  // a fourth level, as a project may add
        q.setLevel(c.level);
        RenderSettings& rs = h->renderSettings();
        rs.fog = false;
        rs.fogColor = {0.7f, 0.75f, 0.8f};
        rs.fogStartDistance = 60.f;
        // 333 here and 777 for the far plane match no value in the table, so an untouched setting
        // can be told from one the controller wrote.
        rs.fogEndDistance = 333.f;
        Camera* cam = nullptr;
        {
            World::BuildScope scope(h.world());
            auto* go = GameObject::create("Cam");
            cam = go->addComponent<Camera>();
            cam->farClipPlane = 777.f;
            go->addComponent<CameraController>();
        }
        h.frames(1);
        if (c.farPlane) {
            EXPECT_TRUE(rs.fog);
            EXPECT_EQ(rs.fogEndDistance, *c.fogEnd);
            EXPECT_EQ(cam->farClipPlane, *c.farPlane);
            EXPECT_EQ(cam->backgroundColor, rs.fogColor);
            EXPECT_EQ(rs.fogStartDistance, 60.f);
        } else {
            EXPECT_FALSE(rs.fog) << "other levels keep the camera's own settings";
            EXPECT_EQ(rs.fogEndDistance, 333.f);
            EXPECT_EQ(cam->farClipPlane, 777.f);
        }
    }
}

TEST(CameraControllerTest, AFogStartBeyondTheNewEndIsPulledIn) {
    testing_support::Harness h;
    h->quality().setLevel(0);
    // Level 0 ends the fog at 170, so a start of 245 would lie behind it. Only the order of the
    // two is checked, not the new start.
    h->renderSettings().fogStartDistance = 245.f;  // a longer view's fog
    {
        World::BuildScope scope(h.world());
        auto* go = GameObject::create("Cam");
        go->addComponent<Camera>();
        go->addComponent<CameraController>();
    }
    h.frames(1);
    EXPECT_LT(h->renderSettings().fogStartDistance, h->renderSettings().fogEndDistance);
}

TEST(MainCameraControllerTest, FieldOfViewByDistanceAndFactor) {
    // These values fit 65 - distance * factor / 2 with a floor of 4: distance 16 and factor 3 give
    // 65 - 24 = 41, and factor 0.1 gives 64.2. At 5000 the result would be far below zero, so the
    // floor applies.
    EXPECT_FLOAT_EQ(MainCameraController::fieldOfView(16, 3), 41.f);
    EXPECT_FLOAT_EQ(MainCameraController::fieldOfView(16, 0.1f), 64.2f);
    EXPECT_FLOAT_EQ(MainCameraController::fieldOfView(0, 3), 65.f);
    EXPECT_FLOAT_EQ(MainCameraController::fieldOfView(5000, 3), 4.f) << "never narrower than 4 degrees";
}

TEST(MainCameraControllerTest, ClosesInDuringTheWaitThenOpensUp) {
    testing_support::Harness h;
    MainCameraController* zoom = nullptr;
    Camera* rig = nullptr;
    {
        World::BuildScope scope(h.world());
        auto* target = GameObject::create("Ship");
        // At distance 16 the angles can be worked out from the factor: 0.1 gives 64.2 degrees, 3
        // gives 41 and 1 gives 57.
        target->transform().setPosition({0, 0, 16});
        auto* go = GameObject::create("Rig");
        rig = go->addComponent<Camera>();
        zoom = go->addComponent<MainCameraController>();
        zoom->followObj = target;
        zoom->virtualCamera = rig;
        zoom->waitTime = 2;
    }
    h.frames(1);
    EXPECT_TRUE(zoom->isStarted);
    EXPECT_NEAR(rig->fieldOfView, 64.2f, 0.1f) << "starts wide";
    EXPECT_NEAR(glm::dot(rig->transform().forward(), Vec3(0, 0, 1)), 1.f, 1e-4f) << "aimed at the ship";
    // The zoom ends after 1 second plus the waitTime of 2. One frame and 2.9 seconds stop just
    // short of that, so the factor is near 3 but still moving.
    h.seconds(2.9);
    EXPECT_TRUE(zoom->isStarted);
    EXPECT_FALSE(zoom->isFinished);
    EXPECT_GT(zoom->fovFactor, 2.6f) << "closing in towards 3";
    EXPECT_LT(zoom->fovFactor, 3.f);
    // Follows from the factor: above 2.6 the angle is below 65 - 16 * 2.6 / 2 = 44.2.
    EXPECT_LT(rig->fieldOfView, 45.f);
    h.seconds(0.2);  // past 1 + 2 seconds
    EXPECT_TRUE(zoom->isFinished);
    EXPECT_FALSE(zoom->isStarted);
    EXPECT_GT(zoom->curFov, 2.6f);
    h.seconds(20);
    EXPECT_NEAR(zoom->fovFactor, 1.f, 0.01f) << "eases back to the factor 1";
    EXPECT_NEAR(rig->fieldOfView, 57.f, 0.1f);
}

// A walker on a flat yard.
class CharacterControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::BuildScope scope(h.world());
        auto* ground = GameObject::create("Ground");
        auto* box = ground->addComponent<BoxCollider>();
        box->setSize({200, 1, 200});
        // The box is 1 high, so its top lies at -0.5 + 0.5 = 0. The walker starts 0.05 above it
        // and not inside it.
        box->setCenter({0, -0.5f, 0});
        walker = GameObject::create("Walker");
        walker->transform().setPosition({0, 0.05f, 0});
        walker->addComponent<CharacterController>();
        control = walker->addComponent<CharacterControl>();
        // As a child of the walker, the camera moves and turns with it.
        auto* eye = GameObject::create("Camera", &walker->transform());
        eye->transform().setLocalPosition({0, 1.6f, 0});
        eye->addComponent<Camera>();
    }
    // The forward vector has length 1, so its height is the sine of the angle: a y of -0.5 means
    // 30 degrees down.
    float pitch() const {
        const Vec3 f = control->cam->transform().forward();
        return glm::degrees(std::asin(-f.y));  // positive looks down
    }
    // Advances the simulation as it measures. It takes the straight line between the start and end
    // points and leaves out height, so settling onto the ground doesn't count as speed.
    float groundSpeedOver(double seconds) {
        const Vec3 a = walker->transform().position();
        h.seconds(seconds);
        const Vec3 b = walker->transform().position();
        return glm::length(Vec2(b.x - a.x, b.z - a.z)) / static_cast<float>(seconds);
    }
    testing_support::Harness h;
    GameObject* walker = nullptr;
    CharacterControl* control = nullptr;
};

TEST_F(CharacterControlTest, TakesItsPartsAndLocksTheCursor) {
    h.frames(1);
    EXPECT_TRUE(control->charController);
    ASSERT_TRUE(control->cam);
    EXPECT_EQ(control->cam->name(), "Camera");
    EXPECT_TRUE(Input::cursorLocked());
    EXPECT_FALSE(Input::cursorVisible());
}

TEST_F(CharacterControlTest, DiagonalsAreNoFasterAndShiftRuns) {
    // Gives the walker time to settle on the ground before it is told to move.
    h.frames(30);
    h->input().queueKey(Key::W, true);
    h->input().queueKey(Key::D, true);
    h.seconds(1);  // the axes have settled
    EXPECT_NEAR(groundSpeedOver(1), 6.f, 0.1f) << "not 6 x sqrt 2";
    h->input().queueKey(Key::LeftShift, true);
    h.frames(1);
    // Running is 1.4 times the walking speed: 6 * 1.4 = 8.4.
    EXPECT_NEAR(groundSpeedOver(1), 8.4f, 0.15f);
    h->input().queueKey(Key::W, false);
    h->input().queueKey(Key::D, false);
    h->input().queueKey(Key::LeftShift, false);
    // The axes need time to return to zero after the keys are released, so the standstill is
    // measured only afterwards.
    h.seconds(1);
    EXPECT_LT(groundSpeedOver(0.5), 0.05f);
    EXPECT_TRUE(control->charController->isGrounded());
}

TEST_F(CharacterControlTest, PitchStaysAtTheLimitUntilTheMouseComesBack) {
    h.frames(1);
    struct Step {
        float mouseDownPixels;  // screen y grows downward: 10 px = 1 degree of "Mouse Y" down
        float xRotation, pitch;
    };
    // xRotation keeps adding up past the limit, and only the pitch applied to the camera stops at
    // 70 either way. From 100, moving back 20 gives 80 and the view still rests at 70; another 20
    // gives 60 and the view follows. Then 60 - 150 = -90 shows as -70.
    const Step steps[] = {
        {1000, 100, 70}, {-200, 80, 70}, {-200, 60, 60}, {-1500, -90, -70}, {400, -50, -50}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.xRotation);
        h->input().queueMouseMotion({0, s.mouseDownPixels});
        h.frames(1);
        EXPECT_NEAR(control->xRotation, s.xRotation, 1e-3f);
        EXPECT_NEAR(pitch(), s.pitch, 0.01f);
    }
}

TEST_F(CharacterControlTest, APausedGameIgnoresTheMouse) {
    h.frames(1);
    const Quat before = walker->transform().rotation();
    Time::setTimeScale(0.f);
    // In a running game this would turn the walker and tilt the view by 30 degrees. The
    // comparisons are exact because a paused frame must not write to either.
    h->input().queueMouseMotion({500, 300});
    h.frames(1);
    EXPECT_EQ(control->xRotation, 0.f);
    EXPECT_EQ(walker->transform().rotation(), before);
}

}  // namespace
