#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Statics.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "engine/ui/Widgets.h"
#include "game/destruction/ChaosManager.h"
#include "game/destruction/Explosion.h"
#include "game/flow/CarSpawner.h"
#include "scenes/DestructionScenes.h"
#include "scenes/Scenes.h"
#include "tests/window/OffscreenWindow.h"

// The first destruction lot in a real window (SDL's offscreen driver), with its HUD: a barrel set off in
// front of the player's car must light the view with its fireball, flash and debris, and the picture must
// calm down again once the blast has faded. The blast is written to OPENCITY_SHOT_DIR (the build tree)
// as destruction-blast.png.

namespace {

constexpr int kW = 1280, kH = 720;

class DestructionWindowTest : public window_test::OffscreenWindowTest {
protected:
    void SetUp() override {
        makeWorld(3);
        scenes::registerScenes(world->sceneList());
        if (!openWindow(kW, kH)) return;
        dir = std::filesystem::temp_directory_path() / ("oc-destruction-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        world->loadSceneNow("Destructive_0");
    }
    void TearDown() override {
        OffscreenWindowTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    void frame() {
        frontEnd->pumpEvents(*world);
        world->tick(1.f / 60.f);
        EXPECT_TRUE(frontEnd->present(*world));
    }
    std::vector<unsigned char> shot(const std::filesystem::path& keep = {}) {
        const auto file = keep.empty() ? dir / "shot.png" : keep;
        return shoot(file, 3).px;
    }
    // Pixels of the upper middle of the view (over the car, under the HUD's combo panel) that differ.
    static int changed(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        int n = 0;
        for (int y = kH / 3; y < kH * 3 / 4; ++y)
            for (int x = kW / 4; x < kW * 3 / 4; ++x) {
                const size_t i = (static_cast<size_t>(y) * kW + x) * 3;
                if (i + 2 >= a.size() || i + 2 >= b.size()) continue;
                if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) >
                    60)
                    ++n;
            }
        return n;
    }

    std::filesystem::path dir;
};

TEST_F(DestructionWindowTest, ABlastLightsTheViewAndFades) {
    for (int i = 0; i < 60; ++i) frame();  // the car settles, the camera closes in
    ASSERT_TRUE(CarSpawner::Instance && CarSpawner::Instance->playerCar && ChaosManager::Instance);
    const engine::Transform& car = CarSpawner::Instance->playerCar->transform();
    Explosion* barrel = nullptr;
    {
        engine::World::BuildScope scope(*world);
        scenes::addExplosiveBarrel(car.position() + car.forward() * 10.f + car.right() * 3.f);
    }
    for (auto* e : world->findObjectsOfType<Explosion>())
        if (glm::length(e->transform().position() - car.position()) < 11.f) barrel = e;
    ASSERT_TRUE(barrel);
    ChaosManager::Instance->IncreaseChaos(300);  // the combo panel shows on the shot
    for (int i = 0; i < 5; ++i) frame();
    const auto before = shot();
    ASSERT_FALSE(before.empty());
    barrel->Explode();
    for (int i = 0; i < 8; ++i) frame();
    const std::filesystem::path keep = std::filesystem::path(OPENCITY_SHOT_DIR) / "destruction-blast.png";
    const auto blast = shot(keep);
    const int lit = changed(before, blast);
    EXPECT_GT(lit, kW * kH / 100) << "the fireball and flash fill part of the view";
    for (int i = 0; i < 240; ++i) frame();  // 4 s: fireball, flash and fire gone, smoke thinning
    EXPECT_LT(changed(before, shot()), lit / 2) << "the blast has faded";
    EXPECT_FALSE(barrel->gameObject().activeSelf()) << "the barrel switched itself off";
}

}  // namespace
