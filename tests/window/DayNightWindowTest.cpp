#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "engine/render/RenderSettings.h"
#include "game/flow/CarSpawner.h"
#include "game/world/DayNight.h"
#include "scenes/Scenes.h"
#include "tests/window/OffscreenWindow.h"

// The city by day and by night in a real window (SDL's offscreen driver): the night is darker but still
// readable, its sky is dark with the moon in it, the lamps and the colour grade each visibly add light.
// With OPENCITY_SHOT_DIR set, the shots are kept there.

namespace {

struct Shot : window_test::Shot {
    const unsigned char* at(int x, int y) const { return &px[static_cast<size_t>((y * w + x) * 4)]; }
    // Mean brightness (0..255) of a box.
    double mean(int x0, int y0, int x1, int y1) const {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) sum += (at(x, y)[0] + at(x, y)[1] + at(x, y)[2]) / 3.0;
        return sum / ((x1 - x0) * (y1 - y0));
    }
    double mean() const { return mean(0, 0, w, h); }
};

class DayNightWindowTest : public window_test::OffscreenWindowTest {
protected:
    void SetUp() override {
        makeWorld(5);
        scenes::registerScenes(world->sceneList());
        if (!openWindow(960, 540)) return;
        const char* keep = std::getenv("OPENCITY_SHOT_DIR");
        dir = keep ? std::filesystem::path(keep)
                   : std::filesystem::temp_directory_path() / ("oc-daynight-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        remove = !keep;
        world->prefs().setInt("FirstCome", 1);
        world->prefs().setInt("PostProcessing", 1);
        world->prefs().setInt("DayNight", 0);  // a night
        world->quality().setLevel(2);
        world->loadSceneNow("FreeMap");
    }
    void TearDown() override {
        OffscreenWindowTest::TearDown();
        if (remove) std::filesystem::remove_all(dir);
    }
    // One frame saved; `aim` may turn the camera after the frame's update.
    Shot shot(const char* name, const std::function<void()>& aim = {}) {
        frontEnd->pumpEvents(*world);
        world->tick(1.f / 60.f);
        if (aim) aim();
        const auto file = dir / name;
        EXPECT_TRUE(frontEnd->present(*world, &file));
        return Shot{window_test::readShot(file)};
    }
    std::filesystem::path dir;
    bool remove = true;
};

TEST_F(DayNightWindowTest, NightIsDarkButReadableAndLampsGradeAndMoonShow) {
    frames(60);
    DayNight* cycle = DayNight::Instance.get();
    ASSERT_NE(cycle, nullptr);
    ASSERT_TRUE(cycle->isNight);
    const Shot night = shot("freemap-night.png");
    engine::Transform& cam = engine::Camera::main()->transform();
    const engine::Vec3 streetAt = cam.position();
    const engine::Quat streetTurn = cam.rotation();
    const auto sameStreet = [&] {
        engine::Camera::main()->transform().setPositionAndRotation(streetAt, streetTurn);
    };
    ASSERT_EQ(night.w, 960);

    // Without the lamps' light the street is darker: the lamps light it.
    cycle->isSpotLights = false;
    cycle->SetStreetLights();
    const Shot unlit = shot("freemap-night-lamps-off.png", sameStreet);
    cycle->isSpotLights = true;
    cycle->SetStreetLights();
    // The grade brightens emission (lit windows, lamps) and shifts the colours.
    cycle->nightVolume->setActive(false);
    const Shot ungraded = shot("freemap-night-no-grade.png", sameStreet);
    cycle->CheckImages();

    // Looking up towards the moon: a dark sky with a bright disc.
    engine::Light* sun = world->renderSettings().sun.get();
    ASSERT_NE(sun, nullptr);
    const engine::Vec3 moon = -sun->transform().forward();
    // From high over the city, so no building stands in the way.
    const auto lookAtMoon = [&] {
        engine::Transform& cam = engine::Camera::main()->transform();
        cam.setPositionAndRotation(cam.position() + engine::Vec3(0, 400, 0),
                                   glm::quatLookAtLH(moon, engine::kUp));
    };

    const Shot sky = shot("freemap-night-sky.png", lookAtMoon);

    cycle->SwitchDayNight();
    frames(5);
    const Shot day = shot("freemap-day.png", sameStreet);
    const Shot daySky = shot("freemap-day-sky.png", lookAtMoon);

    // Below the HUD's top row and above its bottom controls: the street and the buildings.
    const int y0 = 100, y1 = 430;
    const double dayMean = day.mean(0, y0, day.w, y1), nightMean = night.mean(0, y0, night.w, y1);
    // Lit windows, lamp pools and headlights (the city's traffic among them) keep a share of the light.
    EXPECT_LT(nightMean, dayMean * 0.7) << "night is darker";
    EXPECT_GT(nightMean, 18.0) << "but readable";
    EXPECT_GT(night.mean(0, y0, night.w, y1) - unlit.mean(0, y0, unlit.w, y1), 1.0) << "lamps add light";
    EXPECT_GT(std::abs(night.mean() - ungraded.mean()), 0.5) << "the grade changes the frame";
    // The sky: the moon's disc in the middle, dark sky around it, a blue sky by day.
    const int cx = sky.w / 2, cy = sky.h / 2;
    EXPECT_GT(sky.mean(cx - 4, cy - 4, cx + 4, cy + 4), 180.0) << "the moon";
    EXPECT_LT(sky.mean(cx - 200, cy - 150, cx - 120, cy - 90), 40.0) << "a dark sky beside it";
    EXPECT_GT(daySky.mean(cx - 200, cy - 150, cx - 120, cy - 90), 120.0);
}

}  // namespace
