#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "game/flow/OnFoot.h"
#include "game/world/ShipCollision.h"
#include "game/world/SpaceShipFlight.h"
#include "scenes/Scenes.h"
#include "tests/window/OffscreenWindow.h"
#include "vehicle/CarCamera.h"

// The city in a real window (SDL's offscreen driver): on foot beside the parked car, and the saucer
// in flight, going down and as a smoking wreck. The shots are kept in the build directory as
// onfoot-walk.png, ship-flight.png, ship-crash.png and ship-wreck.png.

namespace {

using engine::Vec3;

struct Shot : window_test::Shot {
    // Spread of the luminance over the picture: a flat frame (nothing drawn) is near 0.
    double contrast() const {
        double sum = 0, sq = 0;
        const size_t n = static_cast<size_t>(w) * h;
        for (size_t i = 0; i < n; ++i) {
            const double l = 0.2126 * px[i * 4] + 0.7152 * px[i * 4 + 1] + 0.0722 * px[i * 4 + 2];
            sum += l;
            sq += l * l;
        }
        const double mean = sum / n;
        return std::sqrt(std::max(0.0, sq / n - mean * mean));
    }
};

class OnFootWindowTest : public window_test::OffscreenWindowTest {
protected:
    void SetUp() override {
        makeWorld(5);
        scenes::registerScenes(world->sceneList());
        if (!openWindow(960, 540)) return;
        world->quality().setLevel(2);
        world->prefs().setInt("Quality", 2);
        world->prefs().setInt("PauseGuide", 1);
        world->loadSceneNow("FreeMap");
    }
    void TearDown() override { OffscreenWindowTest::TearDown(); }
    // Game time without drawing, then one drawn frame.
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60.0) {
            frontEnd->pumpEvents(*world);
            world->tick(1.f / 60.f);
        }
    }
    Shot shot(const std::string& name) {
        const auto file = std::filesystem::path(OPENCITY_SHOT_DIR) / name;
        return Shot{shoot(file)};
    }
    // A camera of our own for the ship, put where it sees `target` from `from`.
    engine::Camera* watch(Vec3 from, Vec3 target) {
        if (!watcher) {
            auto* go = engine::GameObject::create("Watcher");
            go->setTag("MainCamera");
            watcher = go->addComponent<engine::Camera>();
            watcher->farClipPlane = 1500.f;
            watcher->fieldOfView = 50.f;
            if (auto* chase = engine::Camera::main(); chase && chase != watcher) {
                chase->setEnabled(false);
                if (auto* follow = chase->getComponent<vehicle::CarCamera>()) follow->setEnabled(false);
            }
        }
        watcher->transform().setPosition(from);
        watcher->transform().lookAt(target);
        return watcher;
    }
    engine::Camera* watcher = nullptr;
};

TEST_F(OnFootWindowTest, WalkingBesideTheParkedCar) {
    run(1.5);
    world->input().queueKey(engine::Key::F, true);
    run(0.1);
    world->input().queueKey(engine::Key::F, false);
    ASSERT_TRUE(OnFoot::Instance && OnFoot::Instance->isOnFoot());
    world->input().queueKey(engine::Key::W, true);
    run(1.6);
    world->input().queueKey(engine::Key::W, false);
    run(0.5);
    // Turn round to the car and look a little down at it.
    world->input().queueMouseMotion({1800, 120});
    run(0.3);
    engine::Camera* eyes = engine::Camera::main();
    ASSERT_NE(eyes, nullptr);
    EXPECT_TRUE(eyes->transform().isChildOf(&OnFoot::Instance->walker()->transform()));
    const Shot s = shot("onfoot-walk.png");
    ASSERT_GT(s.w, 0);
    EXPECT_GT(s.contrast(), 20.0);
}

TEST_F(OnFootWindowTest, TheShipInFlightAndItsWreck) {
    engine::GameObject* ship = world->find("SpaceShip");
    ASSERT_NE(ship, nullptr);
    auto* flight = ship->getComponent<SpaceShipFlight>();
    run(9);
    {
        const Vec3 p = ship->transform().position();
        Vec3 side = glm::cross(glm::normalize(flight->target - p), engine::kUp);
        watch(p + side * 28.f + Vec3(0, -6, 0) - glm::normalize(flight->target - p) * 22.f, p);
        const Shot s = shot("ship-flight.png");
        EXPECT_GT(s.contrast(), 15.0);
    }
    auto* crash = ship->getComponent<ShipCollision>();
    double t = 0;
    while (!crash->isExploded && t < 40) {
        run(0.1);
        t += 0.1;
    }
    ASSERT_TRUE(crash->isExploded);
    run(1.2);
    const Vec3 site = ship->transform().position();
    watch(site + Vec3(38, 16, 30), site + Vec3(0, 3, 0));
    EXPECT_GT(shot("ship-crash.png").contrast(), 15.0);
    run(12);
    const Vec3 wreck = ship->transform().position();
    watch(wreck + Vec3(-30, 8, 26), wreck + Vec3(0, 5, 0));
    EXPECT_GT(shot("ship-wreck.png").contrast(), 15.0);
}

}  // namespace
