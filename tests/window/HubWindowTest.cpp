#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/base/Log.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "game/flow/PauseUI.h"
#include "game/settings/SettingsManager.h"
#include "scenes/Scenes.h"
#include "tests/window/OffscreenWindow.h"

// The hub in a real window (SDL's offscreen driver): pausing shows the pause menu over the frozen
// city, and a shorter view distance from the settings visibly fogs the far city.

namespace {

using Shot = window_test::Shot;

class HubWindowTest : public window_test::OffscreenWindowTest {
protected:
    void SetUp() override {
        makeWorld(5);
        scenes::registerScenes(world->sceneList());
        if (!openWindow(640, 360)) return;
        dir = std::filesystem::temp_directory_path() / ("oc-hubwin-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        world->loadSceneNow("FreeMap");
    }
    void TearDown() override {
        OffscreenWindowTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    Shot shot(const char* name) {
        const auto file = dir / name;
        return Shot{shoot(file)};
    }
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
