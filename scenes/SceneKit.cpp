/*
 * Builds the parts that scenes share: daylight, ground, start transforms, the driving rig, basic
 * UI elements and labels tied to translation records. Each builder creates its object, adds the
 * components and returns the one a caller goes on to configure or to use as a parent. For text, a
 * caller makes a label or button first and then passes it to translate, which writes the words and
 * calls fitToBox. A label's font size must be final by then, because fitToBox takes it as the
 * upper limit of the size range.
 */
#include "scenes/SceneKit.h"

#include <algorithm>
#include <memory>

#include "city/TrafficSystem.h"
#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/flow/CarSpawner.h"
#include "game/localization/LanguageManager.h"
#include "game/localization/TextLanguage.h"
#include "game/localization/Tr.h"
#include "game/settings/CameraQuaityLevel.h"
#include "game/settings/StartQualitySetter.h"
#include "game/world/DaySky.h"
#include "scenes/CarCatalog.h"
#include "scenes/LanguagePicker.h"
#include "vehicle/CarCamera.h"
#include "vehicle/GameController.h"
#include "vehicle/MobileControls.h"

namespace scenes {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

constexpr uint64_t kCloudsSeed = 83;

void addDaylight(engine::World& world) {
    auto* sun = GameObject::create("Sun");
    // Turn the sun before the sky is made below: makeDaySky receives the reverse of this
    // transform's forward direction.
    sun->transform().setEulerAngles({50, 30, 0});
    auto* light = sun->addComponent<engine::Light>();
    light->type = engine::Light::Type::Directional;
    light->color = {1.f, 0.96f, 0.88f};
    light->intensity = 1.1f;
    // A clear sky scatters a good part of the daylight: shadows keep it, so noon never looks like dusk.
    light->shadowStrength = 0.6f;
    // The light is read back from these settings later: buildFirstRun hands it to PoliceChoser, so
    // addDaylight has to run before that.
    auto& rs = world.renderSettings();
    rs.sun = light;
    rs.ambientSkyColor = {0.6f, 0.66f, 0.78f};
    rs.ambientEquatorColor = {0.44f, 0.45f, 0.47f};
    rs.ambientGroundColor = {0.24f, 0.22f, 0.19f};
    // The sun in the sky stands where its light comes from.
    rs.skybox = makeDaySky(kCloudsSeed, -sun->transform().forward());
    rs.fog = true;
    rs.fogColor = {0.72f, 0.8f, 0.9f};
    // With these starting values the fog ends at 600, short of the 800 far plane addDrivingRig
    // sets, so distant objects fade out before they are clipped.
    rs.fogStartDistance = 120.f;
    rs.fogEndDistance = 600.f;
}

GameObject* addGround(float size, engine::Color color) {
    auto* ground = GameObject::create("Ground");
    auto* col = ground->addComponent<engine::BoxCollider>();
    col->setSize({size, 1.f, size});
    // The box is 1 thick, so a centre at -0.5 puts its top face at y = 0, the height cars stand
    // on.
    col->setCenter({0, -0.5f, 0});
    auto* mr = ground->addComponent<engine::MeshRenderer>();
    mr->mesh = std::make_shared<engine::Mesh>(engine::MeshGen::plane(size, size, 8));
    auto mat = std::make_shared<engine::Material>("Ground");
    mat->setColor(color);
    mr->sharedMaterials = {mat};
    mr->castShadows = false;
    return ground;
}

engine::Transform* addStartPoint(engine::Transform* parent, Vec3 position, float yawDegrees) {
    auto* p = GameObject::create("StartPoint", parent);
    // Position and angles are set in world space, so the parent groups the start points without
    // shifting them.
    p->transform().setPosition(position);
    p->transform().setEulerAngles({0, yawDegrees, 0});
    return &p->transform();
}

CarSpawner* addDrivingRig(const std::vector<engine::Transform*>& startPoints) {
    GameObject::create("QualitySetter")->addComponent<StartQualitySetter>();
    GameObject::create("GameController")->addComponent<vehicle::GameController>();
    auto* traffic = GameObject::create("TrafficSystem")->addComponent<city::TrafficSystem>();
    traffic->maxVehicles = 20;
    auto* cam = GameObject::create("Main Camera");
    cam->setTag("MainCamera");
    auto* camera = cam->addComponent<engine::Camera>();
    camera->farClipPlane = 800.f;
    cam->addComponent<vehicle::CarCamera>();
    // View distance and fog follow the saved quality level.
    cam->addComponent<CameraQuaityLevel>();
    if (!startPoints.empty()) {
        // The opening view sits 3 up and 8 back along world z, whatever the start's yaw: a start
        // at (0, 0.05, 0) gives (0, 3.05, -8). Without start points the camera keeps its default
        // pose.
        cam->transform().setPosition(startPoints[0]->position() + Vec3(0, 3, -8));
        cam->transform().lookAt(startPoints[0]->position());
    }
    // The vehicle package names its pedals in English; the game gives them the player's language.
    if (auto* touch = vehicle::MobileControls::create()->getComponent<vehicle::MobileControls>()) {
        const std::pair<engine::Button*, const char*> pedals[] = {
            {touch->gas.get(), "controls.touch.gas"},
            {touch->brake.get(), "controls.touch.brake"},
            {touch->handbrake.get(), "controls.touch.handbrake"}};
        for (const auto& [button, key] : pedals)
            if (button) translate(button, key);
    }
    auto* spawner = GameObject::create("CarSpawner")->addComponent<CarSpawner>();
    spawner->car = carPrefabs();
    spawner->startPos = startPoints;
    return spawner;
}

engine::Canvas* addCanvas(const std::string& name) {
    auto* go = GameObject::create(name);
    go->addComponent<engine::UiRect>();
    return go->addComponent<engine::Canvas>();
}

// The offset runs from the anchor to the element's centre, with y pointing down. The first-run
// menu has anchor (0, 0), size 420x550 and offset (230, 295), so its left edge is at 230 - 210 =
// 20 and its top at 295 - 275 = 20.
GameObject* addPanel(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 size, Vec2 offset,
                     engine::Color color) {
    auto* go = GameObject::create(name, &parent->transform());
    go->addComponent<engine::UiRect>()->place(anchor, size, offset);
    go->addComponent<engine::Image>()->color = color;
    return go;
}

engine::Text* addLabel(GameObject* parent, const std::string& name, const std::string& text, Vec2 anchor,
                       Vec2 size, Vec2 offset, float fontSize) {
    auto* go = GameObject::create(name, &parent->transform());
    go->addComponent<engine::UiRect>()->place(anchor, size, offset);
    auto* t = go->addComponent<engine::Text>();
    t->text = text;
    t->fontSize = fontSize;
    return t;
}

// The Text sits on the same object as the Button, which is what lets translate find it from the
// button. An empty onClick adds no listener, so a caller may pass nullptr and attach a handler
// later.
engine::Button* addButton(GameObject* parent, const std::string& name, const std::string& label, Vec2 anchor,
                          Vec2 size, Vec2 offset, std::function<void()> onClick) {
    auto* go = GameObject::create(name, &parent->transform());
    go->addComponent<engine::UiRect>()->place(anchor, size, offset);
    auto* b = go->addComponent<engine::Button>();
    if (onClick) b->onClick.addListener(std::move(onClick));
    auto* t = go->addComponent<engine::Text>();
    t->text = label;
    t->fontSize = 22;
    return b;
}

engine::Slider* addSlider(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 size, Vec2 offset) {
    auto* go = GameObject::create(name, &parent->transform());
    go->addComponent<engine::UiRect>()->place(anchor, size, offset);
    return go->addComponent<engine::Slider>();
}

engine::Text* translate(engine::Text* label, std::string_view key) {
    label->text = TavixTranslation::tr(key);
    fitToBox(label);
    auto* tl = label->gameObject().addComponent<TavixTranslation::TextLanguage>();
    // The key is copied, so the caller's string need not outlive this call.
    tl->key = std::string(key);
    if (tl->hasAwoken()) tl->awake();  // woken at once outside a build scope, before the key was set
    return label;
}

void fitToBox(engine::Text* label) {
    if (label->bestFit) return;  // a label with its own range keeps it
    label->bestFit = true;
    label->maxSize = label->fontSize;
    // The floor is 60% of the font size but at least 12, and the outer min keeps it from passing
    // maxSize. Size 40 gives 24 to 40, size 16 gives 12 to 16 (9.6 is raised), and size 10 stays
    // at 10.
    label->minSize = std::min(label->fontSize, std::max(kReadableTextSize, label->fontSize * 0.6f));
}

// The closure owns copies of the key and argument and holds the label by Ref, since the listener
// may outlive the label. It runs once here before it is moved into the language event.
engine::Text* translate(engine::Text* label, std::string_view key, std::string arg) {
    auto write = [text = engine::Ref<engine::Text>(label), key = std::string(key), arg = std::move(arg)] {
        if (text) text->text = TavixTranslation::trf(key, {arg});
    };
    write();
    fitToBox(label);
    addLanguageManager()->onChangeLang.addListener(std::move(write));
    return label;
}

engine::Button* translate(engine::Button* button, std::string_view key) {
    if (auto* t = button->getComponent<engine::Text>()) translate(t, key);
    return button;
}

}  // namespace scenes
