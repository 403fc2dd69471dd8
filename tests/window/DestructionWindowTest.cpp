#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/app/AppOptions.h"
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

// The first destruction lot in a real window (SDL's offscreen driver), with its HUD: a barrel set off in
// front of the player's car must light the view with its fireball, flash and debris, and the picture must
// calm down again once the blast has faded. The blast is written to OPENCITY_SHOT_DIR (the build tree)
// as destruction-blast.png.

namespace {

constexpr int kW = 1280, kH = 720;

class DestructionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine::StaticRegistry::resetAll();
        engine::Log::setStderr(false);
        world = std::make_unique<engine::World>(engine::WorldConfig{.seed = 3});
        scenes::registerScenes(world->sceneList());
        engine::AppOptions o;
        o.width = kW;
        o.height = kH;
        o.dtGiven = true;
        frontEnd = engine::gl::createFrontEnd(*world, o);
        if (!frontEnd) GTEST_SKIP() << "no GL context could be created";
        dir = std::filesystem::temp_directory_path() / ("oc-destruction-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        world->loadSceneNow("Destructive_0");
    }
    void TearDown() override {
        frontEnd.reset();
        world.reset();
        engine::StaticRegistry::resetAll();
        std::filesystem::remove_all(dir);
    }
    void frame() {
        frontEnd->pumpEvents(*world);
        world->tick(1.f / 60.f);
        EXPECT_TRUE(frontEnd->present(*world));
    }
    std::vector<unsigned char> shot(const std::filesystem::path& keep = {}) {
        frontEnd->pumpEvents(*world);
        world->tick(1.f / 60.f);
        const auto file = keep.empty() ? dir / "shot.png" : keep;
        EXPECT_TRUE(frontEnd->present(*world, &file));
        int w = 0, h = 0, n = 0;
        std::vector<unsigned char> px;
        if (unsigned char* data = stbi_load(file.c_str(), &w, &h, &n, 3)) {
            px.assign(data, data + static_cast<size_t>(w * h * 3));
            stbi_image_free(data);
        }
        return px;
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

    std::unique_ptr<engine::World> world;
    std::unique_ptr<engine::FrontEnd> frontEnd;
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
