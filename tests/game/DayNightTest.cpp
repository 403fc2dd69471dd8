/*
 * Checks the day and night cycle: which phase a game starts in, what a switch changes, how the
 * countdown runs and how the settings act on it. The fixture's build wires a small world by hand,
 * and each test then lets frames or seconds pass and reads the sky, lamps, materials, volumes,
 * traffic limit and police cars. Fields changed between build and the first frames count as part
 * of the scene's set-up, and preferences that decide the start are stored before build. The last
 * test runs the generated city, where buildings can be replaced in the middle of a phase.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "city/CityMaker.h"
#include "city/TrafficSystem.h"
#include "engine/components/Camera.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/PostProcessVolume.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Widgets.h"
#include "game/flow/PauseUI.h"
#include "game/settings/SettingsManager.h"
#include "game/world/DayNight.h"
#include "game/world/DayNightController.h"
#include "game/world/Headlights.h"
#include "scenes/Hub.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// A small scene with every piece the cycle touches: a sun, a "City-Maker" with one building renderer,
// a pole lamp and a spot lamp, the volumes, icons and countdown, the hub, traffic and six police cars.
class DayNightTest : public ::testing::Test {
protected:
    // Creates the world and fills the fixture's pointers. It appends to `police` without clearing
    // it, so a test that builds more than once has to empty that list first.
    void build(bool cycling = true, bool withCity = true) {
        World::BuildScope scope(h.world());
        hub = scenes::addHub({});
        auto* sunGo = GameObject::create("Sun");
        sun = sunGo->addComponent<Light>();
        sun->type = Light::Type::Directional;
        auto& rs = h->renderSettings();
        rs.sun = sun;
        // The built sky and ambient colour differ from the day and night ones, so a test can tell
        // an untouched scene from one that was switched to either phase.
        rs.skybox = builtSky;
        rs.ambientSkyColor = builtAmbient;
        if (withCity) {
            auto* city = GameObject::create("City-Maker");
            auto* block = GameObject::create("Block", &city->transform());
            building = block->addComponent<MeshRenderer>();
            // The unrelated material sits between the two that have a night version. A swap that
            // replaced slots by position, instead of by matching material, would overwrite it.
            building->sharedMaterials = {dayWalls, other, dayWindows};
        }
        pole = lamp("_LightV");
        spot = lamp("_Spot_Light");
        traffic = GameObject::create("Traffic")->addComponent<city::TrafficSystem>();
        auto* go = GameObject::create("DayNight");
        cycle = go->addComponent<DayNight>();
        controller = go->addComponent<DayNightController>();
        cycle->shouldBeChanged = cycling;
        cycle->materialDay = {dayWalls, dayWindows};
        cycle->materialNight = {nightWalls, nightWindows};
        cycle->skyBoxDay = daySky;
        cycle->skyBoxNight = nightSky;
        cycle->directionalLight = sun;
        cycle->isMoonLight = true;
        cycle->isSpotLights = true;
        // The intensities are given in hundredths: 110 comes out as a light intensity of 1.1 by
        // day, and 30 as 0.3 for the moon.
        cycle->intenseSunLight = 110.f;
        cycle->intenseMoonLight = 30.f;
        dayVolume = GameObject::create("DayVolume");
        dayVolume->addComponent<PostProcessVolume>();
        nightVolume = GameObject::create("NightVolume");
        // The boost of 2 marks the night profile, so a test can tell from the current settings
        // which volume is in effect.
        nightVolume->addComponent<PostProcessVolume>()->profile.emissionBoost = 2.f;
        cycle->dayVolume = dayVolume;
        cycle->nightVolume = nightVolume;
        cycle->sunImg = GameObject::create("SunImg");
        cycle->nightImg = GameObject::create("NightImg");
        auto* ui = GameObject::create("DayNightUI");
        cycle->dayNightUI = ui;
        cycle->timerText = GameObject::create("Timer", &ui->transform())->addComponent<Text>();
        // The countdown panel starts hidden, so finding it active later proves that the cycle
        // turned it on.
        ui->setActive(false);
        // The six cars start inactive, and each is held twice: by the controller, which activates
        // them, and by the fixture, which counts them.
        for (int i = 0; i < 6; ++i) {
            auto* car = GameObject::create("PoliceCar" + std::to_string(i));
            car->setActive(false);
            police.push_back(car);
            controller->policeCars.emplace_back(car);
        }
        dayThing = GameObject::create("DayOnly");
        nightThing = GameObject::create("NightOnly");
        controller->dayObj.emplace_back(dayThing);
        controller->nightObj.emplace_back(nightThing);
        // The traffic limit becomes half of these sizes. The odd 41 shows the rounding: it gives
        // 20, while 24 gives 12.
        controller->traficDayCount = 41;
        controller->traficNightCount = 24;
    }
    // Opens a build scope of its own because tests call it after build has closed the first one.
    SettingsManager* addSettings() {
        World::BuildScope scope(h.world());
        auto* settings = GameObject::create("Settings")->addComponent<SettingsManager>();
        settings->isFinal = false;  // no restoring: the test sets what it needs
        return settings;
    }
    // The name goes on a parent object and the light on its child, so the cycle has to find the
    // light below the named lamp. The light starts off, which makes switching it on visible.
    Light* lamp(const char* name) {
        auto* go = GameObject::create(name);
        auto* l = GameObject::create("Light", &go->transform())->addComponent<Light>();
        l->setEnabled(false);
        return l;
    }
    int activePolice() const {
        int n = 0;
        for (auto* p : police) n += p->activeSelf() ? 1 : 0;
        return n;
    }
    std::string label() const { return cycle->timerText->text; }
    GameObject* button() const { return hub->dayNightButton.get(); }

    testing_support::Harness h;
    std::shared_ptr<Material> dayWalls = std::make_shared<Material>("walls"),
                              nightWalls = std::make_shared<Material>("walls night"),
                              dayWindows = std::make_shared<Material>("windows"),
                              nightWindows = std::make_shared<Material>("windows night"),
                              other = std::make_shared<Material>("kerb"),
                              daySky = std::make_shared<Material>("day sky", ShaderKind::Sky),
                              nightSky = std::make_shared<Material>("night sky", ShaderKind::Sky),
                              builtSky = std::make_shared<Material>("built sky", ShaderKind::Sky);
    const Color builtAmbient{0.3f, 0.5f, 0.7f, 1.f};
    PauseUI* hub = nullptr;
    Light* sun = nullptr;
    MeshRenderer* building = nullptr;
    Light *pole = nullptr, *spot = nullptr;
    city::TrafficSystem* traffic = nullptr;
    DayNight* cycle = nullptr;
    DayNightController* controller = nullptr;
    GameObject *dayVolume = nullptr, *nightVolume = nullptr, *dayThing = nullptr, *nightThing = nullptr;
    std::vector<GameObject*> police;
};

// No "DayNight" value is stored here, and the missing value has to lead to night. The test then
// goes through each part of the scene that the phase touches.
TEST_F(DayNightTest, AFreshInstallStartsAtNightWithTheWholeNightLook) {
    h->prefs().setInt("PostProcessing", 1);
    build();
    h.frames(2);
    EXPECT_TRUE(h.logged("Night"));
    EXPECT_TRUE(cycle->isNight);
    const auto& rs = h->renderSettings();
    EXPECT_EQ(rs.skybox, nightSky);
    EXPECT_EQ(rs.ambientSkyColor, cycle->skyColorNight);
    EXPECT_EQ(rs.ambientEquatorColor, cycle->equatorColorNight);
    EXPECT_EQ(rs.ambientGroundColor, Color(0.07f, 0.07f, 0.07f, 1.f));
    // Walls and windows change to their night versions in their own slots, and the material
    // between them stays.
    EXPECT_EQ(building->sharedMaterials,
              (std::vector<std::shared_ptr<Material>>{nightWalls, other, nightWindows}));
    EXPECT_TRUE(pole->enabled());
    EXPECT_TRUE(spot->enabled());
    EXPECT_TRUE(sun->enabled()) << "the moon light";
    EXPECT_FLOAT_EQ(sun->intensity, 0.3f);
    EXPECT_EQ(sun->color, cycle->moonLightColor);
    EXPECT_TRUE(nightVolume->activeSelf());
    EXPECT_FALSE(dayVolume->activeSelf());
    EXPECT_EQ(PostProcessVolume::current().emissionBoost, 2.f) << "the night grade is the one drawn";
    EXPECT_TRUE(h.logged("Volume: True"));
    EXPECT_TRUE(cycle->nightImg->activeSelf());
    EXPECT_FALSE(cycle->sunImg->activeSelf());
    EXPECT_FALSE(controller->isDay);
    EXPECT_TRUE(nightThing->activeSelf());
    EXPECT_FALSE(dayThing->activeSelf());
    EXPECT_EQ(traffic->maxVehicles, 12);
    // Five of the six cars are out at night, so one stays inactive.
    EXPECT_EQ(activePolice(), 5);
    EXPECT_TRUE(cycle->dayNightUI->activeSelf());
    EXPECT_TRUE(button()->activeSelf());
}

TEST_F(DayNightTest, OnlyAStoredOneStartsTheDay) {
    struct Case {
        bool store;
        int32_t value;
        bool day;
    };
    // In the first row nothing is stored, so its value is unused. The other rows show that the
    // test is for exactly 1: -1, 2 and the largest integer all mean night.
    const Case cases[] = {{false, 0, false}, {true, 1, true},
                          {true, 0, false},  {true, -1, false},
                          {true, 2, false},  {true, std::numeric_limits<int32_t>::max(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A restart gives a new world, so the car pointers of the previous case are dropped before
        // build adds the new ones; otherwise activePolice would read objects of the old world.
        h.restart();
        police.clear();
        if (c.store) h->prefs().setInt("DayNight", c.value);
        build();
        h.frames(2);
        EXPECT_EQ(cycle->isNight, !c.day);
        EXPECT_TRUE(h.logged(c.day ? "Day" : "Night"));
        EXPECT_EQ(controller->isDay, c.day);
        EXPECT_EQ(h->renderSettings().skybox, c.day ? daySky : nightSky);
        EXPECT_EQ(pole->enabled(), !c.day);
        EXPECT_FLOAT_EQ(sun->intensity, c.day ? 1.1f : 0.3f);
        EXPECT_EQ(h->renderSettings().ambientGroundColor,
                  c.day ? Color(0.4f, 0.4f, 0.4f, 1.f) : Color(0.07f, 0.07f, 0.07f, 1.f));
        // A game that starts by day brings out three police cars, against five at night.
        EXPECT_EQ(activePolice(), c.day ? 3 : 5);
        EXPECT_EQ(traffic->maxVehicles, c.day ? 20 : 12) << "half the size, rounded down";
    }
}

// The checks fall half a second after each tick, which keeps them clear of the exact moment the
// label changes. At 1.5 s the label has gone from 90 to 89, at 89.5 s it shows 1, and at 90.5 s it
// shows 0 and the phase has changed.
TEST_F(DayNightTest, TheCountdownSwitchesWhenItReachesZeroAndStartsAgain) {
    h->prefs().setFloat("DayNightTimer", 90.f);
    build();
    h.frames(2);
    EXPECT_EQ(label(), "90");
    h.seconds(0.5);
    EXPECT_EQ(label(), "90") << "90 for the first second";
    h.seconds(1.0);
    EXPECT_EQ(label(), "89");
    h.seconds(88.0);
    EXPECT_EQ(label(), "1");
    EXPECT_TRUE(cycle->isNight);
    h.seconds(1.0);
    EXPECT_EQ(label(), "0") << "0 for the second of the switch";
    EXPECT_FALSE(cycle->isNight);
    EXPECT_EQ(h->renderSettings().skybox, daySky);
    EXPECT_EQ(building->sharedMaterials[0], dayWalls);
    EXPECT_FALSE(pole->enabled());
    EXPECT_TRUE(controller->isDay);
    // The tick after the switch shows 89, not 90, because the second in which 0 is shown already
    // belongs to the new phase. The next switch is therefore due at 180 s, and this test looks at
    // 180.5 s.
    h.seconds(1.0);
    EXPECT_EQ(label(), "89");
    EXPECT_FALSE(cycle->isNight);
    h.seconds(89.0);
    EXPECT_TRUE(cycle->isNight) << "and back after another phase";
}

TEST_F(DayNightTest, TheHubButtonSwitchesAtOnceAndTheLabelWaitsForTheNextTick) {
    h->prefs().setFloat("DayNightTimer", 90.f);
    build();
    h.frames(2);
    // Fifty ticks have passed after 50.5 s, which leaves 40 of the 90 seconds.
    h.seconds(50.5);
    EXPECT_EQ(label(), "40");
    ASSERT_TRUE(button()->activeSelf());
    button()->getComponent<Button>()->click();
    // No time passes between the click and these checks, so the look has to change within the
    // click itself. The label still shows the old 40, and one tick later it reads 89, just as
    // after a countdown that ran out.
    EXPECT_FALSE(cycle->isNight);
    EXPECT_EQ(h->renderSettings().skybox, daySky);
    EXPECT_EQ(label(), "40");
    h.seconds(1.0);
    EXPECT_EQ(label(), "89");
}

TEST_F(DayNightTest, ANewPhaseLengthFromTheSettingsStartsWithTheNextPhase) {
    h->prefs().setFloat("DayNightTimer", 90.f);
    build();
    SettingsManager* settings = addSettings();
    h.frames(2);
    h.seconds(20.5);
    EXPECT_EQ(label(), "70");
    // The new length reaches the cycle and the stored preference at once, but the seconds left in
    // the running phase are not touched.
    settings->ChangeDayNightTimer(30.f);
    EXPECT_EQ(cycle->switchTimer, 30);
    EXPECT_EQ(h->prefs().getFloat("DayNightTimer"), 30.f);
    // The running phase still ends at 90 s, so it is night at 89.5 s and day at 90.5 s. The next
    // phase ends 30 s later, at 120 s: still day at 119.5 s and night at 120.5 s.
    h.seconds(69.0);
    EXPECT_TRUE(cycle->isNight) << "the current phase runs out its 70 s";
    h.seconds(1.0);
    EXPECT_FALSE(cycle->isNight);
    h.seconds(29.0);
    EXPECT_FALSE(cycle->isNight);
    h.seconds(1.0);
    EXPECT_TRUE(cycle->isNight) << "the next one lasts 30 s";
}

// A stored length that is not a number, not positive or absurdly long never switches every tick nor
// overflows; it is logged and brought into 10..3600 s (90 s for not a number).
TEST_F(DayNightTest, ABadStoredPhaseLengthIsMadeSafe) {
    struct Case {
        float stored;
        int32_t seconds;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Fractions are cut off, so 45.7 gives 45, and 9.9 is raised to the minimum of 10. Both
    // infinities are treated like a value that is not a number and give 90, while the finite 1e30
    // is held at 3600.
    const Case cases[] = {{std::nanf(""), 90}, {-5.f, 10},    {0.f, 10}, {9.9f, 10},
                          {45.7f, 45},         {1e30f, 3600}, {inf, 90}, {-inf, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        h.restart();
        police.clear();
        h->prefs().setFloat("DayNightTimer", c.stored);
        build();
        h.frames(2);
        EXPECT_EQ(cycle->switchTimer, c.seconds);
        EXPECT_EQ(label(), std::to_string(c.seconds));
        // 45.7 is the one stored value within the range, so the error message is not required for
        // it.
        if (c.seconds != 45) {
            EXPECT_TRUE(h.loggedError("Day/night"));
        }
    }
    // The shortest phase still lasts its ten seconds.
    h.restart();
    police.clear();
    h->prefs().setFloat("DayNightTimer", 0.f);
    build();
    h.frames(2);
    h.seconds(9.5);
    EXPECT_TRUE(cycle->isNight);
    h.seconds(1.0);
    EXPECT_FALSE(cycle->isNight);
}

TEST_F(DayNightTest, APausedGameStopsTheCountdown) {
    build();
    h.frames(2);
    Time::setTimeScale(0.f);
    // With a time scale of zero, 200 s would cover two whole phases if the countdown ignored the
    // scale. The label stays at 90, which is also the length used when none is stored.
    h.seconds(200.0);
    EXPECT_EQ(label(), "90");
    EXPECT_TRUE(cycle->isNight);
}

TEST_F(DayNightTest, ASceneThatDoesNotCycleKeepsItsLook) {
    h->prefs().setInt("DayNight", 1);
    // The stored 1 would start the day in a cycling scene; here it must have no effect. The phase
    // is set after build but before the first frame, so the components start with it.
    build(false);
    cycle->isNight = true;  // the scene is built as a night
    h.frames(3);
    h.seconds(200.0);
    const auto& rs = h->renderSettings();
    EXPECT_EQ(rs.skybox, builtSky);
    EXPECT_EQ(rs.ambientSkyColor, builtAmbient);
    EXPECT_EQ(building->sharedMaterials[0], dayWalls);
    EXPECT_FALSE(pole->enabled());
    // The empty label shows that the countdown never began, not merely that it stopped.
    EXPECT_EQ(label(), "");
    EXPECT_FALSE(cycle->dayNightUI->activeSelf());
    EXPECT_FALSE(button()->activeSelf());
    // Only the controller follows the preset phase.
    EXPECT_FALSE(controller->isDay);
    EXPECT_TRUE(nightThing->activeSelf());
    EXPECT_EQ(activePolice(), 5);
}

TEST_F(DayNightTest, PostProcessingOffHidesBothVolumesAndTheSettingsBringThemBack) {
    h->prefs().setInt("PostProcessing", 0);
    build();
    SettingsManager* settings = addSettings();
    h.frames(2);
    EXPECT_FALSE(dayVolume->activeSelf());
    EXPECT_FALSE(nightVolume->activeSelf());
    EXPECT_TRUE(h.logged("Volume: disabled"));
    EXPECT_FALSE(PostProcessVolume::current().enabled);
    // Turning the setting on again has to bring back the volume of the current phase alone, so the
    // day volume stays hidden.
    settings->ChangePostProcessing(true);
    EXPECT_TRUE(nightVolume->activeSelf());
    EXPECT_FALSE(dayVolume->activeSelf());
}

TEST_F(DayNightTest, DayAfterNightKeepsFivePoliceCarsAndTheMoonCanBeOff) {
    h->prefs().setInt("DayNight", 0);
    build();
    cycle->isMoonLight = false;
    h.frames(2);
    EXPECT_FALSE(sun->enabled()) << "no moon light: the sun is off at night";
    EXPECT_EQ(activePolice(), 5);
    // The switch is called directly, without waiting for the countdown. Going from night to day
    // does not withdraw police cars: the five already out remain, although a game that starts by
    // day has three.
    cycle->SwitchDayNight();
    EXPECT_TRUE(sun->enabled());
    EXPECT_FLOAT_EQ(sun->intensity, 1.1f);
    EXPECT_EQ(activePolice(), 5);
    EXPECT_EQ(traffic->maxVehicles, 20);
    EXPECT_TRUE(dayThing->activeSelf());
    EXPECT_FALSE(nightThing->activeSelf());
}

TEST_F(DayNightTest, ALampInAnInactiveParentKeepsItsStateAndAMissingCityOnlySkipsTheMaterials) {
    // Without a "City-Maker" there are no building materials to swap, and the rest of the switch
    // still has to run: the pole lamp lights and the sky changes.
    build(true, false);
    GameObject* parent = nullptr;
    Light* hiddenLight = nullptr;
    {
        World::BuildScope scope(h.world());
        parent = GameObject::create("Hidden");
        // This lamp has the same name as the one that lights up, so its inactive parent is the one
        // thing that sets it apart. Activating the parent afterwards does not make up for the
        // switch it missed.
        auto* hiddenLamp = GameObject::create("_LightV", &parent->transform());
        hiddenLight = GameObject::create("Light", &hiddenLamp->transform())->addComponent<Light>();
        hiddenLight->setEnabled(false);
        parent->setActive(false);
    }
    h.frames(2);
    EXPECT_TRUE(cycle->isNight);
    EXPECT_TRUE(pole->enabled());
    EXPECT_EQ(h->renderSettings().skybox, nightSky);
    parent->setActive(true);
    EXPECT_FALSE(hiddenLight->enabled()) << "it was not among the active objects at the switch";
}

TEST_F(DayNightTest, HeadlightsFollowTheNight) {
    build();
    Headlights* lights = nullptr;
    {
        World::BuildScope scope(h.world());
        // The car has nothing but the Headlights component, so the component has to provide its
        // spot light itself.
        lights = GameObject::create("Car")->addComponent<Headlights>();
    }
    h.frames(3);
    ASSERT_NE(lights->light(), nullptr);
    EXPECT_TRUE(lights->light()->enabled());
    EXPECT_EQ(lights->light()->type, Light::Type::Spot);
    cycle->SwitchDayNight();
    // The lights follow the cycle during a frame, so one frame has to pass after the switch before
    // they are read.
    h.frames(1);
    EXPECT_FALSE(lights->light()->enabled());
}

// The real city: lit windows and lamps at night, the day set back by day, and buildings the city
// generates again take the current phase's materials.
TEST(DayNightCityTest, TheCityWearsThePhaseAndRegeneratedBuildingsFollow) {
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    h->prefs().setInt("FirstCome", 1);
    h->prefs().setInt("PostProcessing", 1);
    ASSERT_TRUE(h->loadSceneNow("FreeMap"));
    h.frames(3);
    DayNight* cycle = DayNight::Instance.get();
    ASSERT_NE(cycle, nullptr);
    ASSERT_TRUE(cycle->isNight);
    auto* maker = h->findObjectOfType<city::CityMaker>();
    ASSERT_NE(maker, nullptr);
    ASSERT_EQ(cycle->materialNight.size(), 3u);
    // Day and night materials are paired by index, and index 1 holds the windows in both lists.
    const auto windowsAtNight = cycle->materialNight[1];
    // Lit windows: the night atlas, drawn unlit so its lit rooms glow in the dark.
    EXPECT_EQ(windowsAtNight->shader(), engine::ShaderKind::Unlit);
    EXPECT_EQ(windowsAtNight->texture(), maker->nightFacade);
    EXPECT_NE(windowsAtNight->texture(), cycle->materialDay[1]->texture());
    // Counts the material slots that use `m`. The renderers are asked for on each call, so the
    // count stays right after the buildings have been replaced.
    const auto uses = [&](const std::shared_ptr<Material>& m) {
        int n = 0;
        for (MeshRenderer* r : maker->buildingRenderers())
            for (const auto& s : r->sharedMaterials) n += s == m ? 1 : 0;
        return n;
    };
    EXPECT_GT(uses(windowsAtNight), 0);
    EXPECT_EQ(uses(cycle->materialDay[1]), 0);
    int lit = 0;
    for (Light* l : maker->lampLights()) lit += l->enabled() ? 1 : 0;
    EXPECT_EQ(lit, static_cast<int>(maker->lampLights().size()));
    // Without this line, a city with no lamps at all would pass the comparison above as 0 equals
    // 0.
    EXPECT_GT(lit, 0);
    GameObject* entranceLights = h->find("EntranceLights");
    ASSERT_NE(entranceLights, nullptr) << "night-only: the entrances glow";
    EXPECT_EQ(entranceLights->transform().childCount(), 2u);
    // The buildings are replaced while it is night, with no switch to follow, so the new ones have
    // to receive the night windows on their own.
    ASSERT_TRUE(maker->rebuildBuildings(99));
    EXPECT_GT(uses(windowsAtNight), 0) << "new buildings take the night set";
    EXPECT_EQ(uses(cycle->materialDay[1]), 0);
    cycle->SwitchDayNight();
    EXPECT_EQ(uses(windowsAtNight), 0);
    EXPECT_GT(uses(cycle->materialDay[1]), 0);
    for (Light* l : maker->lampLights()) EXPECT_FALSE(l->enabled());
    EXPECT_FALSE(entranceLights->activeSelf());
}

}  // namespace
