#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Widgets.h"
#include "game/shop/TuningCar.h"
#include "game/shop/TuningManager.h"
#include "game/shop/Turntable.h"
#include "scenes/CarCatalog.h"
#include "scenes/Scenes.h"
#include "tests/window/OffscreenWindow.h"

// The tuning screen in a real window (SDL's offscreen driver): two cars tuned through the screen's
// own buttons and picker, each photographed stock and tuned. The tuned shots are written to
// OPENCITY_SHOT_DIR (the build tree) as tuning-<scene>-<car>.png, and the car then driven in the city
// as tuning-FreeMap-<car>.png.

namespace {

using engine::Color;
using engine::GameObject;

constexpr int kW = 1280, kH = 720;

using Shot = window_test::Shot;

// Pixels that differ clearly between two shots inside a box.
int changed(const Shot& a, const Shot& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            int d = 0;
            for (int c = 0; c < 3; ++c) d += std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c]));
            n += d > 40;
        }
    return n;
}

// Pixels near a colour inside a box.
int near(const Shot& s, Color c, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = s.at(x, y);
            n += std::abs(p[0] - c.r * 255) + std::abs(p[1] - c.g * 255) + std::abs(p[2] - c.b * 255) < 60;
        }
    return n;
}

void press(const char* name) {
    GameObject* go = GameObject::find(name);
    ASSERT_TRUE(go) << "no active object " << name;
    go->getComponent<engine::Button>()->click();
}

class TuningWindowTest : public window_test::OffscreenWindowTest {
protected:
    void SetUp() override {
        makeWorld(9);
        scenes::registerScenes(world->sceneList());
        if (!openWindow(kW, kH)) return;
    }
    void TearDown() override { OffscreenWindowTest::TearDown(); }
    Shot shot(const std::filesystem::path& file) { return Shot{shoot(file)}; }
    // The turntable held still at a three-quarter view, so stock and tuned shots compare.
    void holdTurntable(float yaw) {
        GameObject* table = GameObject::find("Turntable");
        ASSERT_TRUE(table);
        table->getComponent<Turntable>()->degreesPerSecond = 0.f;
        table->transform().setEulerAngles({0, yaw, 0});
    }
    void paint(const char* category, Color c) {
        press(category);
        GameObject::find("ColorPicker")->getComponent<engine::ColorPicker>()->setColor(c);
    }
    void steps(const char* category, int n) {
        press(category);
        for (int i = 0; i < n; ++i) press("PartNext");
    }
};

TEST_F(TuningWindowTest, TwoCarsTunedThroughTheScreen) {
    struct Case {
        const char* scene;
        int car;
        float yaw;
        std::vector<std::pair<const char*, int>> steps;
        Color body, parts;
        const char* partsCategory;
    };
    const Case cases[] = {
        {"___ShopTuning",
         2,
         215.f,
         {{"Spoiler", 2}, {"Wheels", 3}, {"FrontBumper", 1}},
         {0.1f, 0.75f, 0.3f},
         {0.9f, 0.1f, 0.1f},
         "Spoiler"},
        {"7_Tuning",
         7,
         145.f,
         {{"Roof", 1}, {"Wheels", 2}, {"BackBumper", 2}, {"Spoiler", 3}},
         {0.15f, 0.2f, 0.8f},
         {1.f, 0.85f, 0.1f},
         "Wheels"},
    };
    const std::filesystem::path outDir = OPENCITY_SHOT_DIR;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        const std::string name = scenes::carDesigns()[static_cast<size_t>(c.car)].name;
        world->prefs().setInt("SelectedCar", c.car);
        world->prefs().setInt("ShopTuning", 1);
        ASSERT_TRUE(world->loadSceneNow(c.scene));
        holdTurntable(c.yaw);
        frames(12);
        ASSERT_TRUE(TuningManager::Instance && TuningManager::Instance->curTuningCar);
        const std::string stem = std::string("tuning-") + c.scene + "-" + name;
        const Shot stock = shot(outDir / (stem + "-stock.png"));

        for (const auto& [category, n] : c.steps) steps(category, n);
        paint("Paint", c.body);
        paint(c.partsCategory, c.parts);
        frames(2);
        const Shot tuned = shot(outDir / (stem + ".png"));
        ASSERT_EQ(tuned.w, kW);

        // The car on the stand sits between the two panels and changed with its parts and paint.
        EXPECT_GT(changed(stock, tuned, 340, 150, 940, 620), 4000) << name;
        EXPECT_GT(near(tuned, c.body, 340, 150, 940, 620), 1500) << "the new body paint shows";
        // The picker's square shows hue across and saturation down at the picker's value.
        auto* picker = GameObject::find("ColorPicker")->getComponent<engine::ColorPicker>();
        const auto l = engine::ColorPickerLayout::of({978, 294, 264, 264});
        const float mark = picker->hsv().h;
        for (float u : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f})
            for (float d : {0.1f, 0.5f, 0.9f}) {
                if (std::abs(u - mark) < 0.08f && d < 0.2f) continue;  // under the mark
                const Color want = engine::hsvToRgb({u, 1.f - d, picker->hsv().v});
                const int x = static_cast<int>(l.square.x + u * l.square.w),
                          y = static_cast<int>(l.square.y + d * l.square.h);
                EXPECT_EQ(near(tuned, want, x, y, x + 1, y + 1), 1) << "at " << u << ", " << d;
            }
        // The side panels leave the car's middle clear.
        EXPECT_LT(changed(stock, tuned, 0, 0, 330, 100), 200) << "the left corner stays put";

        // The same car driven in the city, behind the chase camera, with its saved parts.
        press("BackToCity");
        frames(90);
        ASSERT_EQ(world->activeSceneName(), "FreeMap");
        const Shot city = shot(outDir / ("tuning-FreeMap-" + name + ".png"));
        EXPECT_EQ(city.w, kW);
    }
}

}  // namespace
