#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/app/AppOptions.h"
#include "engine/base/Log.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "game/flow/PauseUI.h"
#include "game/settings/SettingsManager.h"
#include "scenes/Scenes.h"

// The hub in a real window (SDL's offscreen driver): pausing shows the pause menu over the frozen
// city, and a shorter view distance from the settings visibly fogs the far city.

namespace {

struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    const unsigned char* at(int x, int y) const { return &px[static_cast<size_t>((y * w + x) * 4)]; }
};

class HubWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine::StaticRegistry::resetAll();
        engine::Log::setStderr(false);
        world = std::make_unique<engine::World>(engine::WorldConfig{.seed = 5});
        scenes::registerScenes(world->sceneList());
        engine::AppOptions o;
        o.width = 640;
        o.height = 360;
        o.dtGiven = true;
        frontEnd = engine::gl::createFrontEnd(*world, o);
        if (!frontEnd) GTEST_SKIP() << "no GL context could be created";
        dir = std::filesystem::temp_directory_path() / ("oc-hubwin-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        world->loadSceneNow("FreeMap");
    }
    void TearDown() override {
        frontEnd.reset();
        world.reset();
        engine::StaticRegistry::resetAll();
        std::filesystem::remove_all(dir);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frontEnd->pumpEvents(*world);
            world->tick(1.f / 60.f);
            frontEnd->present(*world);
        }
    }
    Shot shot(const char* name) {
        frontEnd->pumpEvents(*world);
        world->tick(1.f / 60.f);
        const auto file = dir / name;
        EXPECT_TRUE(frontEnd->present(*world, &file));
        Shot s;
        int n = 0;
        unsigned char* data = stbi_load(file.c_str(), &s.w, &s.h, &n, 4);
        if (data) {
            s.px.assign(data, data + static_cast<size_t>(s.w * s.h * 4));
            stbi_image_free(data);
        }
        return s;
    }
    std::unique_ptr<engine::World> world;
    std::unique_ptr<engine::FrontEnd> frontEnd;
    std::filesystem::path dir;
};

// Mean absolute difference of two shots inside a box, 0..255.
double difference(const Shot& a, const Shot& b, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) sum += std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c]));
    return sum / ((x1 - x0) * (y1 - y0) * 3);
}

TEST_F(HubWindowTest, PauseMenuOverTheFrozenCity) {
    world->prefs().setInt("PauseGuide", 1);
    frames(40);
    const Shot playing = shot("playing.png");
    ASSERT_TRUE(PauseUI::Instance);
    world->input().queueKey(engine::Key::Tab, true);
    frames(30);
    EXPECT_EQ(engine::Time::timeScale(), 0.f);
    const Shot paused = shot("paused.png");
    ASSERT_EQ(paused.w, 640);
    // The menu sits in the middle; the city around it is still drawn.
    EXPECT_GT(difference(playing, paused, 250, 120, 390, 240), 20.0) << "the pause menu covers the centre";
    EXPECT_LT(difference(playing, paused, 0, 0, 60, 60), 25.0) << "the frozen city is still behind it";
    const Shot later = shot("later.png");
    EXPECT_LT(difference(paused, later, 0, 0, paused.w, paused.h), 0.05) << "nothing moves while paused";
}

TEST_F(HubWindowTest, ShorterViewDistanceFogsTheFarCity) {
    frames(40);
    ASSERT_TRUE(SettingsManager::Instance);
    SettingsManager::Instance->ChangeViewDistance(1000.f);
    const Shot far = shot("far.png");
    SettingsManager::Instance->ChangeViewDistance(60.f);
    const Shot near = shot("near.png");
    // The upper middle looks down the street at distant buildings: they fade into the fog.
    EXPECT_GT(difference(far, near, 220, 40, 420, 150), 8.0);
}

}  // namespace
