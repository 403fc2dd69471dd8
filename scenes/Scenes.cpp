#include "scenes/Scenes.h"

#include <string>

#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Widgets.h"
#include "game/flow/BotsManager.h"
#include "game/flow/CarSelector.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/FirstScene.h"
#include "game/flow/MainMenu.h"
#include "game/flow/RandomCar.h"
#include "game/flow/SavedData.h"
#include "game/flow/SceneLoad.h"
#include "game/localization/LanguageManager.h"
#include "game/localization/Tr.h"
#include "game/missions/POIScreen.h"
#include "game/missions/PoliceChoser.h"
#include "game/services/AdsManager.h"
#include "game/services/GameAnalytics.h"
#include "game/settings/AppFocus.h"
#include "game/settings/EscapePanel.h"
#include "game/settings/GlobalVolumeManager.h"
#include "game/world/WorldResources.h"
#include "scenes/CarCatalog.h"
#include "scenes/CityZones.h"
#include "scenes/DestructionScenes.h"
#include "scenes/DriftScenes.h"
#include "scenes/FreeMap.h"
#include "scenes/GuidePanels.h"
#include "scenes/Hub.h"
#include "scenes/LanguagePicker.h"
#include "scenes/RaceTracks.h"
#include "scenes/SceneKit.h"
#include "scenes/ShopScenes.h"

namespace scenes {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using engine::World;

namespace {

void buildLaunch(World&) {
    // The run-long services live from the launch scene on.
    GameObject::create("Analytics")->addComponent<Analytics::GameAnalytics>();
    auto* ads = GameObject::create("Ads");
    ads->addComponent<AdsManager>();
    ads->addComponent<AppFocus>();
    GameObject::create("Volume")->addComponent<GlobalVolumeManager>();
    addLanguageManager();  // the first start picks the language here
    auto* cam = GameObject::create("Main Camera");
    cam->setTag("MainCamera");
    auto* c = cam->addComponent<engine::Camera>();
    c->clearFlags = engine::CameraClear::SolidColor;
    c->backgroundColor = {0.05f, 0.06f, 0.09f};
    auto* canvas = addCanvas("Canvas");
    translate(addLabel(&canvas->gameObject(), "Title", "", {0.5f, 0.45f}, {800, 120}, {0, 0}, 72),
              "flow.title");
    translate(addLabel(&canvas->gameObject(), "Loading", "", {0.5f, 0.6f}, {400, 60}, {0, 0}, 28),
              "flow.loading");
    GameObject::create("Launcher")->addComponent<FirstScene>();
}

// The first-run scene: a practice lot with the menu, its volume slider and the car picker.
void buildFirstRun(World& world) {
    addDaylight(world);
    addGround(400.f, {0.32f, 0.36f, 0.3f});
    auto* starts = GameObject::create("StartPoints");
    std::vector<engine::Transform*> points{addStartPoint(&starts->transform(), {0, 0.05f, 0}, 0.f)};
    addDrivingRig(points);
    addHub({.isRacing = false});

    auto* showroom = GameObject::create("Showroom");
    showroom->transform().setPosition({12, 0, 14});
    auto* random = showroom->addComponent<RandomCar>();
    for (size_t i : {2u, 4u, 9u}) {
        auto* model = world.instantiate(vehicle::makeCarModelPrefab(carDesigns()[i]), &showroom->transform());
        model->transform().setLocalPosition({0, 0, 0});
        model->transform().setLocalEulerAngles({0, 210, 0});
        random->car.emplace_back(model);
    }

    auto* canvas = addCanvas("MenuCanvas");
    auto* root = &canvas->gameObject();
    auto* menuGo = GameObject::create("MainMenu", &root->transform());
    auto* menu = menuGo->addComponent<MainMenu>();
    auto* picker = menuGo->addComponent<CarSelector>();
    for (int i = 0; i < kPickerCars; ++i) {
        const CarEntry& car = carTable()[static_cast<size_t>(i)];
        picker->isFree[static_cast<size_t>(i)] = car.picker == PickerRole::Free;
        picker->carNames[static_cast<size_t>(i)] = car.design.name;
    }

    // Top-left, clear of the on-screen driving buttons in the lower corners.
    auto* panel =
        addPanel(root, "MenuPanel", {0.f, 0.f}, {420, 550}, {230, 295}, {0.05f, 0.07f, 0.1f, 0.75f});
    translate(addLabel(panel, "Title", "", {0.5f, 0.f}, {300, 60}, {0, 40}, 40), "flow.title");
    translate(addLabel(panel, "VolumeLabel", "", {0.5f, 0.f}, {140, 30}, {-70, 95}, 20), "flow.volume");
    menu->volumeText = addLabel(panel, "VolumeText", "50", {0.5f, 0.f}, {80, 30}, {100, 95}, 20);
    auto* slider = addSlider(panel, "VolumeSlider", {0.5f, 0.f}, {280, 26}, {0, 128});
    menu->slider = slider;
    slider->onValueChanged.addListener([menu](float v) { menu->SetVolume(v); });

    translate(addLabel(panel, "CarsLabel", "", {0.5f, 0.f}, {280, 30}, {0, 170}, 20), "flow.chooseCar");
    for (int i = 0; i < kPickerCars; ++i) {
        const auto k = static_cast<size_t>(i);
        const float y = 208.f + static_cast<float>(i) * 46.f;
        // The picker writes the labels at its start ("(locked)" on a locked car).
        auto* button = addButton(panel, "Car" + std::to_string(i), picker->carNames[k], {0.5f, 0.f},
                                 {220, 40}, {-20, y}, [picker, i] { picker->ChoseCar(i); });
        picker->carLabels[k] = button->gameObject().getComponent<engine::Text>();
        fitToBox(picker->carLabels[k].get());
        auto* mark = addPanel(panel, "Check" + std::to_string(i), {0.5f, 0.f}, {26, 26}, {118, y},
                              {0.2f, 0.85f, 0.3f, 1.f});
        picker->check[k] = mark;
    }
    auto* unlock =
        addButton(panel, "Unlock", "", {0.5f, 0.f}, {280, 40}, {0, 440}, [picker] { picker->UnlockCar(); });
    translate(unlock->getComponent<engine::Text>(), "flow.picker.unlock", picker->carNames[4]);
    picker->messageText = addLabel(panel, "PickerMessage", "", {0.5f, 0.f}, {300, 24}, {0, 474}, 18);
    fitToBox(picker->messageText.get());
    // Wide enough for "Свободная гонка" on one line at about the size of its neighbour.
    translate(
        addButton(panel, "FreeRace", "", {0.5f, 0.f}, {200, 48}, {-104, 512}, [menu] { menu->NextLevel(); }),
        "flow.freeRace");
    translate(
        addButton(panel, "City", "", {0.5f, 0.f}, {200, 48}, {104, 512}, [menu] { menu->ChoseLevel(8); }),
        "flow.openCity");

    // The side: police or robber, worn from the next drive on.
    auto* choser = menuGo->addComponent<PoliceChoser>();
    choser->directionalLight = world.renderSettings().sun.get();
    auto* side = addPanel(root, "SidePanel", {0.5f, 0.f}, {330, 96}, {0, 150}, {0.05f, 0.07f, 0.1f, 0.75f});
    auto* sideText = addLabel(side, "Side", "", {0.5f, 0.f}, {300, 28}, {0, 22}, 20);
    fitToBox(sideText);
    const auto showSide = [sideText](bool police) {
        sideText->text = TavixTranslation::tr(police ? "flow.side.police" : "flow.side.robber");
    };
    showSide(saved::IsPolice.isOn());
    // A language picked from the hub's settings relabels the side at once.
    addLanguageManager()->onChangeLang.addListener([showSide, text = engine::Ref<engine::Text>(sideText)] {
        if (text) showSide(saved::IsPolice.isOn());
    });
    translate(addButton(side, "Police", "", {0.5f, 0.f}, {140, 40}, {-75, 64},
                        [choser, showSide] {
                            choser->ChoseSide(true);
                            showSide(true);
                        }),
              "flow.police");
    translate(addButton(side, "Robber", "", {0.5f, 0.f}, {140, 40}, {75, 64},
                        [choser, showSide] {
                            choser->ChoseSide(false);
                            showSide(false);
                        }),
              "flow.robber");

    // The first run opens with how to drive. Built last, so its pause comes after the menu's start,
    // which resets the time scale.
    addGuidePanels({.guideId = 0, .showOnStart = true});
}

// Scenes whose content comes with later features: ground, a start point, the player's car and a way
// back to the city.
void buildPlaceholder(World& world, const std::string& title) {
    addDaylight(world);
    addGround(300.f, {0.3f, 0.33f, 0.36f});
    auto* starts = GameObject::create("StartPoints");
    addDrivingRig({addStartPoint(&starts->transform(), {0, 0.05f, 0}, 0.f)});
    addHub({.isRacing = false});
    auto* canvas = addCanvas("Canvas");
    auto* root = &canvas->gameObject();
    auto* loader = GameObject::create("SceneLoad", &root->transform())->addComponent<SceneLoad>();
    translate(addLabel(root, "Title", "", {0.5f, 0.f}, {600, 50}, {0, 40}, 32), title);
    // Under the hub's top row of buttons.
    translate(addButton(root, "BackToCity", "", {1.f, 0.f}, {240, 50}, {-140, 120},
                        [loader] { loader->FreeMap(); }),
              "hub.back");
    // Escape leaves through "BackToCity" once the hub's panels (its canvas sorts higher) are closed; the
    // hub's Escape keys serve this canvas too.
    EscapePanel::on(root, "BackToCity");
}

}  // namespace

const std::vector<engine::SceneDef>& sceneTable() {
    auto placeholder = [](std::string title) { return [title](World& w) { buildPlaceholder(w, title); }; };
    auto race = [](int n) { return [n](World& w) { buildRaceScene(w, n); }; };
    auto drift = [](int n) { return [n](World& w) { buildDriftScene(w, n); }; };
    auto destruction = [](int n) { return [n](World& w) { buildDestructionScene(w, n); }; };
    // Build indices are explicit and permanent: 0, 1 and 8 are fixed, and event records are keyed by
    // the index of their scene. A new scene takes the next free index.
    static const std::vector<engine::SceneDef> table = {
        {0, "Launch", buildLaunch},
        {1, "FirstRun", buildFirstRun},
        {2, "Garage", placeholder("flow.garage")},
        {3, "3_Free-Race", buildFreeRace},
        {4, "4_FreeShop", [](World& w) { buildShop(w, true); }},
        {5, "5_FreeTuning", [](World& w) { buildTuningGarage(w, "Free tuning"); }},
        {6, "6_Shop", [](World& w) { buildShop(w, true); }},
        {7, "7_Tuning", [](World& w) { buildTuningGarage(w, "Tuning"); }},
        {8, "FreeMap", buildFreeMap},
        {9, "___ShopTuning", buildShopTuning},
        {10, "Racing_0", race(0)},
        {11, "Racing_1", race(1)},
        {12, "Racing_2", race(2)},
        {13, "Racing_3", race(3)},
        {14, "Racing_4", race(4)},
        {15, "Racing_5", race(5)},
        {16, "Racing_6", race(6)},
        {17, "Racing_7", race(7)},
        {18, "Drift_0", drift(0)},
        {19, "Destructive_0", destruction(0)},
        {20, "Drift_1", drift(1)},
        {21, "Destructive_1", destruction(1)},
        {22, "Drift_2", drift(2)},
        {23, "Destructive_2", destruction(2)},
        {24, "Drift1", drift(3)},
        {25, "Destruction1", destruction(3)},
        {26, "Drift2", drift(4)},
        {27, "Destruction2", destruction(4)},
    };
    static_assert(kRaceTrackCount == 8, "every race track needs its Racing_ scene in the table");
    return table;
}

void registerScenes(engine::SceneList& list) {
    // Every scene has its language manager: the change event its texts listen to, and the layout direction
    // (Arabic screens mirrored) set as it wakes, also in scenes without a language picker.
    for (engine::SceneDef def : sceneTable()) {
        def.build = [build = std::move(def.build)](World& w) {
            build(w);
            addLanguageManager();
        };
        list.add(std::move(def));
    }
    POIScreen::Resource = poiScreenPrefab();
    // The named resources the scenes' components look up.
    registerWorldResources();
}

}  // namespace scenes
