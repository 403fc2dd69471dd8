#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "engine/render/RenderFrame.h"
#include "scenes/SceneKit.h"
#include "tests/window/OffscreenWindow.h"

// One daylight yard drawn at every quality level in a real window (SDL's offscreen driver): a tower
// casting its shadow on the ground, a lamp's pool of light between the ground's vertices and a glossy
// ball. The shots are kept as quality-<level>.png in the build directory.

namespace {

using engine::Vec3;

constexpr int kWidth = 640, kHeight = 360;
const Vec3 kCamera{6, 22, 30}, kTarget{1, 0, 3};
const Vec3 kLampPool{-12.5f, 0, 12.5f};  // mid-cell of the ground's 25-unit vertex grid
const Vec3 kBall{14, 1.5f, 12};

struct Shot : window_test::Shot {
    float luminance(int x, int y) const {
        const unsigned char* p = &px[static_cast<size_t>((y * w + x) * 4)];
        return (0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / 255.f;
    }
    // Mean luminance of the 9x9 pixels around a point.
    float meanAround(glm::ivec2 c) const {
        float sum = 0;
        int n = 0;
        for (int y = std::max(c.y - 4, 0); y <= std::min(c.y + 4, h - 1); ++y)
            for (int x = std::max(c.x - 4, 0); x <= std::min(c.x + 4, w - 1); ++x, ++n)
                sum += luminance(x, y);
        return n ? sum / static_cast<float>(n) : 0.f;
    }
    float brightestAround(glm::ivec2 c, int r) const {
        float best = 0;
        for (int y = std::max(c.y - r, 0); y <= std::min(c.y + r, h - 1); ++y)
            for (int x = std::max(c.x - r, 0); x <= std::min(c.x + r, w - 1); ++x)
                best = std::max(best, luminance(x, y));
        return best;
    }
};

void buildYard(engine::World& world) {
    scenes::addDaylight(world);
    scenes::addGround(200.f, {0.36f, 0.38f, 0.33f});
    auto add = [](const char* name, engine::Mesh mesh, engine::Color color, Vec3 at, float specular) {
        auto* go = engine::GameObject::create(name);
        go->transform().setPosition(at);
        auto* mr = go->addComponent<engine::MeshRenderer>();
        mr->mesh = std::make_shared<engine::Mesh>(std::move(mesh));
        auto mat = std::make_shared<engine::Material>(name);
        mat->setColor(color);
        mat->setFloat("specular", specular);
        mat->setFloat("smoothness", 0.85f);
        mr->sharedMaterials = {mat};
    };
    add("Tower", engine::MeshGen::box({6, 14, 6}), {0.7f, 0.68f, 0.62f}, {0, 7, 0}, 0.f);
    add("Ball", engine::MeshGen::sphere(1.5f, 24, 48), {0.75f, 0.1f, 0.08f}, kBall, 0.9f);
    auto* lamp = engine::GameObject::create("Lamp");
    lamp->transform().setPosition(kLampPool + Vec3(0, 1.2f, 0));
    auto* light = lamp->addComponent<engine::Light>();
    light->color = {1.f, 0.8f, 0.5f};
    light->intensity = 2.f;
    light->range = 8.f;
    auto* cam = engine::GameObject::create("Main Camera");
    cam->setTag("MainCamera");
    cam->addComponent<engine::Camera>();
    cam->transform().setPosition(kCamera);
    cam->transform().lookAt(kTarget);
}

class QualityWindowTest : public window_test::OffscreenWindowTest {
protected:
    void SetUp() override {
        makeWorld(3);
        world->sceneList().add({0, "Yard", buildYard});
        if (!openWindow(kWidth, kHeight)) return;
        world->loadSceneNow("Yard");
        world->tick(1.f / 60.f);
    }
    void TearDown() override { OffscreenWindowTest::TearDown(); }
    Shot shot(int level) {
        world->quality().setLevel(level);
        const std::filesystem::path file =
            std::filesystem::path(OPENCITY_BUILD_DIR) / ("quality-" + std::to_string(level) + ".png");
        return Shot{shoot(file)};
    }
    // Pixel where a world point lands in the main camera's view.
    glm::ivec2 project(Vec3 p) const { return window_test::screenPoint(p, kWidth, kHeight); }
    // Ground points in the tower's shadow (along the sun from half-way up) and in full sun.
    Vec3 shadowed() const {
        const Vec3 sun = sunTravel();
        const Vec3 from{0, 7, 0};
        return from + sun * (7.f / -sun.y);
    }
    Vec3 sunTravel() const { return world->renderSettings().sun->transform().forward(); }
};

TEST_F(QualityWindowTest, EachLevelLooksItsPart) {
    Shot shots[3];
    for (int level : {0, 1, 2}) {
        shots[level] = shot(level);
        ASSERT_EQ(shots[level].w, kWidth) << "level " << level;
    }
    const glm::ivec2 shade = project(shadowed()), sun = project({12, 0, -4}), pool = project(kLampPool),
                     ball = project(kBall);
    for (glm::ivec2 p : {shade, sun, pool, ball}) {
        ASSERT_TRUE(p.x > 5 && p.x < kWidth - 5 && p.y > 5 && p.y < kHeight - 5) << p.x << "," << p.y;
    }

    for (int level : {0, 1}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const Shot& s = shots[level];
        EXPECT_NEAR(s.meanAround(shade), s.meanAround(sun), 0.02f) << "no shadows below the top level";
    }
    // Per-vertex light misses a lamp whose pool lies between the ground's vertices; per-pixel shows it.
    EXPECT_GT(shots[1].meanAround(pool), shots[0].meanAround(pool) + 0.08f);

    const Shot& high = shots[2];
    const float lit = high.meanAround(sun), shadow = high.meanAround(shade);
    EXPECT_NEAR(lit, shots[1].meanAround(sun), 0.02f) << "sunlit ground keeps its brightness";
    EXPECT_LT(shadow, 0.8f * lit) << "the tower casts a visible shadow";
    // Sky and ambient light fill the shadow: daylight, not dusk.
    EXPECT_GT(shadow, 0.55f * lit);
    EXPECT_GT(shadow, 0.18f);
    // The glossy ball catches a highlight of the sun only with the highlights on.
    EXPECT_GT(high.brightestAround(ball, 25), shots[1].brightestAround(ball, 25) + 0.1f);
}

}  // namespace
