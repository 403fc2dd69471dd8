/*
 * Judges car damage by counting the pixels that change between screenshots. The fixture registers
 * a small scene whose builder places the camera and the car, and loading that scene fills in the
 * car pointer the test works on. The test then takes a reference shot, damages the car, shoots
 * again, restores it and shoots once more. Camera and car must hold still throughout, because the
 * shots are compared position by position.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "scenes/CarCatalog.h"
#include "scenes/SceneKit.h"
#include "tests/window/OffscreenWindow.h"
#include "vehicle/CarDamage.h"
#include "vehicle/CarFactory.h"

// A damaged car in a real window (SDL's offscreen driver): blows at the front corner must show (dents,
// scorch, the hanging bumper) and a restore must undo them. The damaged shot is written to
// OPENCITY_DAMAGE_PNG (the build tree's damage.png).

namespace {

using engine::GameObject;
using engine::Vec3;

constexpr int kW = 640, kH = 360;

class CarDamageWindowTest : public window_test::OffscreenWindowTest {
protected:
    void SetUp() override {
        makeWorld(3);
        world->sceneList().add({0, "Lot", [this](engine::World& w) {
                                    scenes::addDaylight(w);
                                    scenes::addGround(200.f, {0.42f, 0.43f, 0.45f});
                                    auto* camGo = GameObject::create("Camera");
                                    camGo->setTag("MainCamera");
                                    auto* camera = camGo->addComponent<engine::Camera>();
                                    camera->fieldOfView = 40.f;
                                    camera->clearFlags = engine::CameraClear::SolidColor;
                                    camera->backgroundColor = {0.55f, 0.62f, 0.7f};
                                    // The eye stands on the -x, +z side, the same corner that the
                                    // test hits at about (-0.6, 0.9, 2.3), so the marks face the
                                    // camera.
                                    const Vec3 target{0, 0.7f, 0.6f};
                                    const Vec3 eye{-4.2f, 2.6f, 5.4f};
                                    camGo->transform().setPosition(eye);
                                    camGo->transform().setRotation(
                                        glm::quatLookAtLH(glm::normalize(target - eye), engine::kUp));
                                    car = w.instantiate(vehicle::makeCarPrefab(scenes::carDesigns()[1]));
                                    // Kinematic, so that physics does not push the body about
                                    // between shots and add changed pixels of its own.
                                    car->getComponent<engine::Rigidbody>()->setKinematic(true);
                                }});
        // Without a window neither the folder nor the scene is made, and car stays null.
        if (!openWindow(kW, kH)) return;
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("oc-damage-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        world->loadSceneNow("Lot");
    }
    void TearDown() override {
        OffscreenWindowTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    std::vector<unsigned char> shot(const std::filesystem::path& keep = {}) {
        // Shots without a path of their own overwrite the same file; the returned pixels are what
        // the test compares.
        const auto file = keep.empty() ? dir / "shot.png" : keep;
        return shoot(file, 3).px;
    }
    static int changed(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        int n = 0;
        // Steps through packed three-byte pixels and stops at the end of the shorter shot. Channel
        // differences of 15, 15 and 10 sum to 40 and do not count; 41 does.
        for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
            if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 40)
                ++n;
        return n;
    }

    std::filesystem::path dir;
    GameObject* car = nullptr;
};

TEST_F(CarDamageWindowTest, DentsShowAndARestoreUndoesThem) {
    for (int i = 0; i < 30; ++i) shot();  // the wheels settle on their springs
    const auto before = shot();
    // An empty reference would leave changed() nothing to compare, and it would return 0.
    ASSERT_FALSE(before.empty());
    auto* damage = car->getComponent<vehicle::CarDamage>();
    const Vec3 front = car->transform().transformPoint({-0.6f, 0.9f, 2.3f});
    // The blows step sideways and down in world axes, the last one 0.75 across and 0.3 below the
    // first.
    for (int i = 0; i < 4; ++i)
        damage->ApplyDamage(20.f, front + Vec3(0.25f * i, -0.1f * i, 0), {0.3f, 0, -1});
    const auto after = shot(OPENCITY_DAMAGE_PNG);
    const int marks = changed(before, after);
    EXPECT_GT(marks, 400) << "the dented, scorched front and the hanging bumper show";
    damage->Restore();
    // The limit scales with the damage seen: 1000 marked pixels allow at most 49 to differ after
    // the restore.
    EXPECT_LT(changed(before, shot()), marks / 20) << "restored as new";
}

}  // namespace
