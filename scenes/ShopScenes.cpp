/*
 * Builds the car shops and tuning garages around one showroom. buildShowroom sets up the
 * turntable, a model for each car, the lamp and the cameras, and returns the models; given a
 * ShopUI, it also fills in the shop's cars, names and cameras. The shop therefore has to exist
 * before the showroom, and the showroom before the tuning screen, which takes the models. On top
 * of that, buildShop adds the shop panel and bar, buildTuningGarage the tuning screen, and
 * buildShopTuning both, in two containers handed to ShopTuningMenu. Keys are tied to buttons by
 * object name, so those names must agree across the functions.
 */
#include "scenes/ShopScenes.h"

#include <memory>
#include <string>

#include "engine/components/Camera.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/flow/MainCameraController.h"
#include "game/flow/SceneLoad.h"
#include "game/localization/DoNotTranslate.h"
#include "game/localization/LiveText.h"
#include "game/localization/Tr.h"
#include "game/settings/CameraQuaityLevel.h"
#include "game/settings/EscapePanel.h"
#include "game/settings/KeyPress.h"
#include "game/settings/StartQualitySetter.h"
#include "game/shop/CarShopItem.h"
#include "game/shop/RewardButton.h"
#include "game/shop/ShopTuningMenu.h"
#include "game/shop/ShopUI.h"
#include "game/shop/TuningManager.h"
#include "game/shop/Turntable.h"
#include "scenes/CarCatalog.h"
#include "scenes/LabelText.h"
#include "scenes/SceneKit.h"
#include "scenes/TuningScreen.h"

namespace scenes {

using engine::GameObject;
using engine::Vec3;

namespace {

// Both shop cameras get the MainCamera tag here; buildShowroom turns the garage camera off at
// once, so the scene opens with one active.
engine::Camera* addCamera(const std::string& name, Vec3 position, Vec3 target) {
    auto* go = GameObject::create(name);
    go->setTag("MainCamera");
    auto* camera = go->addComponent<engine::Camera>();
    camera->farClipPlane = 300.f;
    go->addComponent<CameraQuaityLevel>();
    go->transform().setPosition(position);
    // Aim after moving, because lookAt turns the camera from the position it has at that moment.
    go->transform().lookAt(target);
    return camera;
}

// The showroom floor, the turntable with one still model per car of the table (returned by car index),
// and the cameras; a shop (optional) gets the models, names and both cameras.
std::vector<GameObject*> buildShowroom(engine::World& world, ShopUI* shop) {
    // Shop scenes have no driving rig, so the quality setter that addDrivingRig would bring is
    // added here.
    GameObject::create("QualitySetter")->addComponent<StartQualitySetter>();
    addDaylight(world);
    addGround(120.f, {0.22f, 0.23f, 0.26f});

    auto* table = GameObject::create("Turntable");
    table->transform().setPosition({0, 0, 0});
    table->addComponent<Turntable>();
    auto* disc = table->addComponent<engine::MeshRenderer>();
    disc->mesh = std::make_shared<engine::Mesh>(engine::MeshGen::cylinder(4.2f, 0.12f, 48));
    auto discMat = std::make_shared<engine::Material>("Turntable");
    discMat->setColor({0.3f, 0.31f, 0.34f});
    disc->sharedMaterials = {discMat};

    std::vector<GameObject*> models;
    // The prefab is picked by car.index, but models are appended in table order. The result can be
    // indexed by car only while row n of the table holds index n.
    for (const CarEntry& car : carTable()) {
        auto* model =
            world.instantiate(tunableCarModelPrefabs()[static_cast<size_t>(car.index)], &table->transform());
        // The height repeats the 0.12 given to the disc mesh, so change the two together. The
        // models are children of the turntable, turn with it, and share this one spot.
        model->transform().setLocalPosition({0, 0.12f, 0});
        models.push_back(model);
        if (!shop) continue;
        auto* item = model->addComponent<CarShopItem>();
        item->id = car.index;
        item->price = car.price;
        // realCars and carNames grow together, one entry per car, so the same position in both
        // refers to the same car.
        shop->realCars.emplace_back(model);
        shop->carNames.push_back(car.design.name);
    }

    auto* lamp = GameObject::create("ShowroomLamp");
    // The lamp is about 9.8 from the turntable's centre (the root of 81 + 16), well inside its
    // range of 20.
    lamp->transform().setPosition({0, 9, -4});
    auto* light = lamp->addComponent<engine::Light>();
    light->type = engine::Light::Type::Point;
    light->range = 20.f;
    light->intensity = 0.7f;

    // The aim point lies below the floor, which lifts the car in the picture, away from the shop
    // panel along the bottom edge.
    auto* main = addCamera("Main Camera", {0, 2.6f, -7.5f}, {0, -0.4f, 0});
    // The entry shot: the lens opens wide, closes in on the car on the turntable, then eases back.
    auto* zoom = main->gameObject().addComponent<MainCameraController>();
    zoom->followObj = table;
    zoom->cam = main;
    zoom->waitTime = 2;
    zoom->aimAtFollowObj = false;  // the camera keeps its own framing of the car
    // A tuning garage passes no shop and stops here, with the main camera as its single view.
    if (!shop) return models;
    shop->mainCam = main;
    auto* garage = addCamera("Garage Camera", {3.2f, 1.3f, -4.2f}, {0, 0.7f, 0});
    garage->gameObject().setActive(false);
    shop->garageCam = garage;
    return models;
}

// The shop's keys while its panel shows: A and D the previous and next car, B buys, Space chooses.
void addShopKeys(GameObject* panel) {
    // These are the object names addShopPanel gives its buttons; a button renamed there has to be
    // renamed here too.
    KeyPress::pressOn<KeyPress::AKeyPress>(panel, "Previous");
    KeyPress::pressOn<KeyPress::DKeyPress>(panel, "Next");
    KeyPress::pressOn<KeyPress::BKeyPress>(panel, "Buy");
    KeyPress::pressOn<KeyPress::SpaceKeyPress>(panel, "Choose");
}

// A shop or garage screen is left with Escape through its "BackToCity" button; panels over it close first.
void addBackKeys(GameObject* root) {
    // Each scene builder here creates a button with this exact name under the root before it calls
    // addBackKeys.
    EscapePanel::on(root, "BackToCity");
    addEscapeKeys(root, nullptr);
}

// The shop's panel: the shown car's name, price and state, the balance and the four shop buttons.
GameObject* addShopPanel(GameObject* root, ShopUI* shop) {
    auto* panel =
        addPanel(root, "ShopPanel", {0.5f, 1.f}, {1280, 250}, {0, -125}, {0.06f, 0.08f, 0.11f, 1.f});
    // Opaque: the turntable's bright rim showed through behind the car's name.
    // Across the whole bottom edge: a wide window left the floor showing beside a 1280-wide band.
    if (auto* rect = panel->getComponent<engine::UiRect>()) {
        // Anchors at 0 and 1 with zero side offsets make the width follow the canvas, replacing
        // the fixed 1280 above. The top edge stays 250 above the bottom, so on a 720-line canvas
        // the band runs from 470 to 720.
        rect->anchorMin = {0, 1};
        rect->anchorMax = {1, 1};
        rect->offsetMin = {0, -250};
        rect->offsetMax = {0, 0};
    }
    shop->nameText = addLabel(panel, "CarName", "", {0.5f, 0.f}, {500, 50}, {0, 35}, 40);
    shop->nameText->gameObject().addComponent<TavixTranslation::DoNotTranslate>();  // a model name
    shop->priceText = addLabel(panel, "CarPrice", "", {0.5f, 0.f}, {300, 34}, {0, 80}, 28);
    shop->stateText = shrinkToFit(addLabel(panel, "CarState", "", {0.5f, 0.f}, {300, 30}, {0, 112}, 22), 14);
    shop->messageText =
        shrinkToFit(addLabel(panel, "ShopMessage", "", {0.5f, 0.f}, {900, 30}, {0, 142}, 20), 13);
    // Translates first, then shrinks, and hands back the button, so the calls below can go on to
    // its game object.
    auto button = [](engine::Button* b, const char* key) { return shrinkToFit(translate(b, key), 14); };
    button(addButton(panel, "Previous", "", {0.5f, 0.f}, {200, 60}, {-380, 80}, [shop] { shop->PrevCar(); }),
           "shop.button.previous");
    button(addButton(panel, "Next", "", {0.5f, 0.f}, {200, 60}, {380, 80}, [shop] { shop->NextCar(); }),
           "shop.button.next");
    // Buy and Choose have the same size and place, so they must not be shown together. ShopUI gets
    // both game objects to switch between.
    shop->buyButton =
        &button(addButton(panel, "Buy", "", {0.5f, 1.f}, {240, 60}, {0, -45}, [shop] { shop->BuyCar(); }),
                "shop.button.buy")
             ->gameObject();
    shop->chooseButton = &button(addButton(panel, "Choose", "", {0.5f, 1.f}, {240, 60}, {0, -45},
                                           [shop] { shop->PressChoose(); }),
                                 "shop.button.choose")
                              ->gameObject();
    addShopKeys(panel);
    return panel;
}

// The balance, the camera switch, the double reward and the way back, shared by all shop scenes.
void addShopBar(GameObject* root, ShopUI* shop) {
    auto* money = addLabel(root, "Money", "", {0.f, 0.f}, {300, 44}, {170, 40}, 32);
    shop->moneyText = money;
    // No click handler yet: it needs the live label, which in turn is attached to this button's
    // Text.
    auto* view = addButton(root, "View", "", {1.f, 0.f}, {180, 46}, {-110, 100}, nullptr);
    shrinkToFit(view, 13);
    // The label's text function and the click handler share this flag, and both keep it alive
    // after addShopBar returns. It starts false to match the garage camera, which starts inactive.
    auto closeUp = std::make_shared<bool>(false);
    // The button names the view it switches to.
    auto* viewLabel = TavixTranslation::LiveText::attach(*view->getComponent<engine::Text>(), [closeUp] {
        return TavixTranslation::tr(*closeUp ? "shop.button.showroom" : "shop.button.closeUp");
    });
    // The flag flips first, because both the camera call and the refreshed label read it. The
    // first click turns it true, calls SwitchCamera(true) and changes the label from the close-up
    // text to the showroom text.
    view->onClick.addListener([shop, closeUp, label = engine::Ref<TavixTranslation::LiveText>(viewLabel)] {
        *closeUp = !*closeUp;
        shop->SwitchCamera(*closeUp);
        if (label) label->refresh();
    });

    auto* reward = addButton(root, "DoubleReward", "", {0.5f, 0.f}, {420, 50}, {0, 45}, nullptr);
    shrinkToFit(reward, 14);
    auto* rewardButton = reward->gameObject().addComponent<RewardButton>();
    // The button is created with an empty label; RewardButton is given the Text so it can write
    // it.
    rewardButton->rewardText = reward->gameObject().getComponent<engine::Text>();
    reward->onClick.addListener([rewardButton] { rewardButton->StartAd(); });
}

}  // namespace

// The final flag is only passed on to ShopUI here, and both shop entries in the scene table pass
// true.
void buildShop(engine::World& world, bool final) {
    auto* shopGo = GameObject::create("Shop");
    auto* shop = shopGo->addComponent<ShopUI>();
    shop->final = final;
    buildShowroom(world, shop);
    auto* canvas = addCanvas("ShopCanvas");
    auto* root = &canvas->gameObject();
    addShopPanel(root, shop);
    addShopBar(root, shop);
    auto* loader = GameObject::create("SceneLoad", &root->transform())->addComponent<SceneLoad>();
    shrinkToFit(translate(addButton(root, "BackToCity", "", {1.f, 0.f}, {240, 46}, {-140, 45},
                                    [loader] { loader->FreeMap(); }),
                          "shop.button.backToCity"),
                14);
    addBackKeys(root);
}

// The shop and the tuning screen work on the same turntable models, so a car keeps its place when
// the menu changes from one container to the other. ShopUI's final flag is not set here and keeps
// its default.
void buildShopTuning(engine::World& world) {
    auto* shopGo = GameObject::create("Shop");
    auto* shop = shopGo->addComponent<ShopUI>();
    const std::vector<GameObject*> models = buildShowroom(world, shop);
    auto* canvas = addCanvas("ShopCanvas");
    auto* root = &canvas->gameObject();
    auto* menu = GameObject::create("ShopTuningMenu", &root->transform())->addComponent<ShopTuningMenu>();

    auto* shopCont = GameObject::create("ShopCont", &root->transform());
    shopCont->addComponent<engine::UiRect>();
    addShopPanel(shopCont, shop);
    addShopBar(shopCont, shop);
    menu->shopCont = shopCont;

    // The tuning panel, over the same turntable models.
    auto* tuningCont = GameObject::create("TuningCont", &root->transform());
    tuningCont->addComponent<engine::UiRect>();
    shrinkToFit(translate(addLabel(tuningCont, "TuningTitle", "", {0.5f, 0.f}, {400, 50}, {0, 40}, 34),
                          "tuning.title"),
                20);
    menu->tuningCont = tuningCont;
    // Held by Ref, since the exit button's handler below keeps it and tests it before use.
    engine::Ref<TuningManager> tuning = addTuningScreen(tuningCont, models);

    // The button hangs on the root, outside both containers, so hiding either one leaves the way
    // back in place.
    shrinkToFit(translate(addButton(root, "BackToCity", "", {1.f, 0.f}, {240, 46}, {-140, 45},
                                    [menu, tuning] {
                                        // The tuning screen is closed only if it is active, and
                                        // before BackToMap leaves the scene.
                                        if (tuning && tuning->isActiveAndEnabled()) tuning->HideContainer();
                                        menu->BackToMap();
                                    }),
                          "shop.button.backToCity"),
                14);
    addBackKeys(root);
}

// The title is never displayed: it only selects the translation key. It must equal "Free tuning"
// exactly to get the free garage's heading, and any other text gives the ordinary one.
void buildTuningGarage(engine::World& world, const std::string& title) {
    const std::vector<GameObject*> models = buildShowroom(world, nullptr);
    auto* canvas = addCanvas("TuningCanvas");
    auto* root = &canvas->gameObject();
    auto* tuningCont = GameObject::create("TuningCont", &root->transform());
    tuningCont->addComponent<engine::UiRect>();
    // The scene table names the garage by its English title.
    shrinkToFit(translate(addLabel(tuningCont, "TuningTitle", "", {0.5f, 0.f}, {400, 50}, {0, 40}, 34),
                          title == "Free tuning" ? "tuning.title.free" : "tuning.title"),
                20);
    TuningManager* tuning = addTuningScreen(tuningCont, models);
    auto* loader = GameObject::create("SceneLoad", &root->transform())->addComponent<SceneLoad>();
    shrinkToFit(translate(addButton(root, "BackToCity", "", {1.f, 0.f}, {240, 46}, {-140, 45},
                                    [tuning, loader] {
                                        // Here tuning is the whole scene, so its container is
                                        // hidden on each exit through this button, before the city
                                        // is loaded.
                                        tuning->HideContainer();
                                        loader->FreeMap();
                                    }),
                          "shop.button.backToCity"),
                14);
    addBackKeys(root);
    // The garage shows the cursor for the panel (the city hid it).
    engine::Input::setCursorLocked(false);
    engine::Input::setCursorVisible(true);
}

}  // namespace scenes
