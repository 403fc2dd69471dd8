/*
 * Prepares a scene's change between day and night: it gathers two sets of light, ambient, fog,
 * sky, material and grading values and hands them to one DayNight component, with a
 * DayNightController beside it for traffic, police cars and objects tied to one phase. The day set
 * is mostly read from the render settings as they stand at the call, so the daylight must be in
 * place first, while the night set is made here. No phase is switched here; the two components are
 * only filled.
 */
#include "scenes/DayNightCycle.h"

#include "city/CityMaker.h"
#include "engine/components/Camera.h"
#include "engine/components/PostProcessVolume.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/world/DayNight.h"
#include "game/world/DayNightController.h"
#include "game/world/NightSky.h"
#include "scenes/SceneKit.h"

namespace scenes {

using engine::Color;
using engine::GameObject;

namespace {
// Fixed, so that each run asks for the same stars.
constexpr uint64_t kStarsSeed = 61;

// Works on a clone: the day material keeps its own colour and emission, so the two can be swapped
// back and forth.
std::shared_ptr<engine::Material> nightTwin(const std::shared_ptr<engine::Material>& day, const char* name,
                                            Color color, Color emission) {
    auto night = day->clone();
    night->setName(name);
    night->setColor(color);
    night->setEmission(emission);
    return night;
}

// Created switched off, so both grades wait until their object is activated.
GameObject* volume(const char* name, engine::RenderGrade grade) {
    auto* go = GameObject::create(name);
    go->addComponent<engine::PostProcessVolume>()->profile = grade;
    go->setActive(false);
    return go;
}
}  // namespace

// Parts of the options may be absent: without a city no material pairs are made, and empty lists
// add nothing to the controller.
DayNight* addDayNightCycle(const DayNightOptions& options) {
    engine::World& world = engine::World::current();
    engine::RenderSettings& rs = world.renderSettings();
    auto* go = GameObject::create("DayNight");
    auto* cycle = go->addComponent<DayNight>();
    auto* controller = go->addComponent<DayNightController>();

    cycle->shouldBeChanged = true;
    // Starts by day, in agreement with the daylight values read from the render settings below.
    cycle->isNight = false;
    cycle->isMoonLight = true;
    cycle->isSpotLights = true;
    engine::Light* sun = rs.sun.get();
    cycle->directionalLight = sun;
    // Without a sun the component keeps its own defaults for these two. The intensity is stored a
    // hundredfold: 1.2 becomes 120.
    if (sun) {
        cycle->sunLightColor = sun->color;
        cycle->intenseSunLight = sun->intensity * 100.f;
    }
    cycle->moonLightColor = {0.55f, 0.65f, 0.95f, 1.f};
    cycle->intenseMoonLight = 35.f;
    // The day colours are taken as they are at this moment, so a scene that changes its ambient
    // light or fog after this call must also change them here.
    cycle->skyColorDay = rs.ambientSkyColor;
    cycle->equatorColorDay = rs.ambientEquatorColor;
    cycle->skyColorNight = {0.2f, 0.23f, 0.34f, 1.f};
    cycle->equatorColorNight = {0.12f, 0.12f, 0.16f, 1.f};
    cycle->changeFog = true;
    cycle->fogColorDay = rs.fogColor;
    cycle->fogColorNight = {0.03f, 0.04f, 0.07f, 1.f};
    cycle->skyBoxDay = rs.skybox;
    // The moon stands where the one directional light comes from.
    const engine::Vec3 moon = sun ? -sun->transform().forward() : engine::Vec3(0.3f, 0.6f, 0.7f);
    cycle->skyBoxNight = makeNightSky(kStarsSeed, moon);

    if (city::CityMaker* maker = options.city) {
        // Walls keep their colours under a bluish night; facades and lamp heads light up.
        const auto& b = maker->buildingMaterials;
        const auto& l = maker->lampMaterials;
        // The day and night lists are matched by position: walls, windows, then the lamp head.
        // Without both building materials the lamp head comes first instead, so each addition must
        // go to both lists.
        if (b.size() >= 2 && b[0] && b[1]) {
            cycle->materialDay = {b[0], b[1]};
            cycle->materialNight = {
                nightTwin(b[0], "Building Walls (night)", {0.85f, 0.87f, 0.95f, 1.f}, {0.f, 0.f, 0.f, 1.f}),
                nightTwin(b[1], "Building Windows (night)", {1.7f, 1.6f, 1.45f, 1.f}, {0.f, 0.f, 0.f, 1.f})};
            // The night atlas carries its own light: lit rooms and shop windows, dark walls. The colour
            // above one brings the lit rooms back up from the walls' tint, warm.
            if (maker->nightFacade) {
                // Position 1 is the window twin made just above. Only the twin changes; the day
                // windows keep their own shader and texture.
                cycle->materialNight[1]->setShader(engine::ShaderKind::Unlit);
                cycle->materialNight[1]->setTexture(maker->nightFacade);
            }
        }
        // Only the second lamp material gets a twin; the first looks the same in both phases.
        if (l.size() >= 2 && l[1]) {
            cycle->materialDay.push_back(l[1]);
            cycle->materialNight.push_back(
                nightTwin(l[1], "Lamp Head (night)", {1.f, 0.95f, 0.8f, 1.f}, {1.f, 0.88f, 0.6f, 1.f}));
        }
    }

    // Day: a touch warmer and richer. Night: cool, a little brighter in the shadows, lamps blooming.
    cycle->dayVolume = volume("DayVolume", {.enabled = true,
                                            .exposure = 1.f,
                                            .tint = {1.03f, 1.f, 0.96f},
                                            .saturation = 1.1f,
                                            .contrast = 1.05f,
                                            .emissionBoost = 1.f});
    cycle->nightVolume = volume("NightVolume", {.enabled = true,
                                                .exposure = 1.f,
                                                .tint = {0.9f, 0.97f, 1.12f},
                                                .saturation = 0.85f,
                                                .contrast = 1.05f,
                                                .emissionBoost = 2.2f});

    // The countdown panel with the phase's icon.
    GameObject* ui = nullptr;
    if (options.hud) {
        ui = GameObject::create("DayNightUI", &options.hud->transform());
        ui->addComponent<engine::UiRect>();
    } else {
        auto* canvas = addCanvas("DayNightUI");
        canvas->sortOrder = 5;
        ui = &canvas->gameObject();
    }
    // Top, left of centre: the corners hold the buttons, the mini-map and the online panel, and a
    // 1024-wide window brings the right-hand buttons close to the middle.
    GameObject* panel = addPanel(ui, "Panel", {0.5f, 0}, {190, 56}, {-100, 50}, {0.05f, 0.07f, 0.1f, 0.6f});
    // Both icons take the same spot at the panel's left end, so they cover each other if both are
    // on.
    GameObject* sunIcon = addPanel(panel, "SunImg", {0, 0.5f}, {64, 40}, {40, 0}, {0.95f, 0.75f, 0.2f, 0.9f});
    translate(addLabel(sunIcon, "Text", "", {0.5f, 0.5f}, {64, 40}, {0, 0}, 18), "city.day")->color = {
        0.1f, 0.08f, 0.f, 1.f};
    GameObject* nightIcon =
        addPanel(panel, "NightImg", {0, 0.5f}, {64, 40}, {40, 0}, {0.2f, 0.25f, 0.55f, 0.9f});
    translate(addLabel(nightIcon, "Text", "", {0.5f, 0.5f}, {64, 40}, {0, 0}, 16), "city.night");
    cycle->sunImg = sunIcon;
    cycle->nightImg = nightIcon;
    cycle->timerText = addLabel(panel, "Timer", "", {1, 0.5f}, {100, 40}, {-60, 0}, 24);
    cycle->dayNightUI = ui;
    // Hidden once its parts are built; the cycle holds the whole panel through dayNightUI.
    ui->setActive(false);

    controller->traficDayCount = options.trafficDay;
    controller->traficNightCount = options.trafficNight;
    // The order of the list is kept, because it is the order of priority.
    for (GameObject* car : options.policeCars) controller->policeCars.emplace_back(car);
    for (GameObject* o : options.dayOnly) controller->dayObj.emplace_back(o);
    for (GameObject* o : options.nightOnly) controller->nightObj.emplace_back(o);
    return cycle;
}

}  // namespace scenes
