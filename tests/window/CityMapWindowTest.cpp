#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/base/Log.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Statics.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "engine/ui/Widgets.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/MapObjects.h"
#include "game/flow/PauseUI.h"
#include "scenes/Scenes.h"
#include "tests/window/OffscreenWindow.h"

// The city's maps in a real window (SDL's offscreen driver): the HUD's mini-map in the top-right
// corner with a zone ahead on the street, and the big map beside the pause menu. OC_SHOTS_DIR keeps
// the pictures for a look.

namespace {

using Shot = window_test::Shot;

// How many pixels of a box are close to a colour (a map's road or an icon's tint).
int countNear(const Shot& s, int x0, int y0, int x1, int y1, int r, int g, int b, int tol) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = s.at(x, y);
            if (std::abs(p[0] - r) < tol && std::abs(p[1] - g) < tol && std::abs(p[2] - b) < tol) ++n;
        }
    return n;
}

class CityMapWindowTest : public window_test::OffscreenWindowTest {
protected:
    void SetUp() override {
        makeWorld(5);
        scenes::registerScenes(world->sceneList());
        if (!openWindow(1280, 720)) return;
        const char* keep = std::getenv("OC_SHOTS_DIR");
        keepShots = keep && *keep;
        dir = keepShots
                  ? std::filesystem::path(keep)
                  : std::filesystem::temp_directory_path() / ("oc-mapwin-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        world->prefs().setInt("PauseGuide", 1);
        world->prefs().setInt("Guide", 9);
        world->loadSceneNow("FreeMap");
    }
    void TearDown() override {
        OffscreenWindowTest::TearDown();
        if (!keepShots) std::filesystem::remove_all(dir);
    }
    Shot shot(const char* name) {
        const auto file = dir / name;
        return Shot{shoot(file)};
    }
    std::filesystem::path dir;
    bool keepShots = false;
};

TEST_F(CityMapWindowTest, MiniMapInTheCornerAndTheBigMapBesideThePauseMenu) {
    frames(12);
    ASSERT_TRUE(CarSpawner::Instance && CarSpawner::Instance->playerCar);
    ASSERT_TRUE(MapObjects::Instance && !MapObjects::Instance->raceObjects.empty());
    // Put the car on the street 30 m short of race zone 0, facing it.
    engine::GameObject* zone = MapObjects::Instance->raceObjects[0].get();
    engine::GameObject* car = CarSpawner::Instance->playerCar.get();
    const engine::Vec3 z = zone->transform().position();
    const engine::Quat along = zone->transform().rotation();
    const engine::Vec3 from = z - zone->transform().forward() * 22.f + engine::Vec3(0, 0.6f, 0);
    auto* rb = car->getComponent<engine::Rigidbody>();
    ASSERT_TRUE(rb);
    rb->setPosition(from);
    rb->setRotation(along);
    rb->setVelocity({0, 0, 0});
    car->transform().setPosition(from);
    car->transform().setRotation(along);
    // Time for the chase camera to swing in behind the car.
    frames(100);
    const Shot city = shot("freemap-minimap.png");
    ASSERT_EQ(city.w, 1280);
    // The mini-map's dark roads fill part of its box (x 1030..1260, y 100..330).
    EXPECT_GT(countNear(city, 1030, 100, 1260, 330, 26, 28, 33, 14), 2000) << "roads on the mini-map";

    // A delivery job: its counter takes the start button's place and the mini-map marks the bay.
    engine::GameObject* start = engine::GameObject::find("DeliveryStart");
    ASSERT_TRUE(start);
    start->getComponent<engine::Button>()->click();
    frames(10);
    const Shot job = shot("freemap-delivery.png");
    EXPECT_GT(countNear(job, 1030, 100, 1260, 330, 255, 217, 51, 30), 20)
        << "the bay's marker on the mini-map";

    world->input().queueKey(engine::Key::Tab, true);
    frames(40);
    EXPECT_EQ(engine::Time::timeScale(), 0.f);
    const Shot paused = shot("pause-bigmap.png");
    // The big map (x 170..670) shows the whole city's roads; the pause menu sits right of it.
    EXPECT_GT(countNear(paused, 180, 120, 660, 600, 26, 28, 33, 14), 15000) << "roads on the big map";
    EXPECT_GT(countNear(paused, 180, 120, 660, 600, 63, 242, 102, 40), 30) << "race icons on the big map";
}

}  // namespace
