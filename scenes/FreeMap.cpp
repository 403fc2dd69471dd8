#include "scenes/FreeMap.h"

#include "city/CityBuilder.h"
#include "city/CityGenerator.h"
#include "city/CityMaker.h"
#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "game/events/RaceStartZone.h"
#include "game/flow/BotsManager.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SceneLoad.h"
#include "game/services/Platform.h"
#include "game/settings/MobileManager.h"
#include "game/settings/Mobilemanager.h"
#include "scenes/GuidePanels.h"
#include "scenes/Hub.h"
#include "scenes/OnFootRig.h"
#include "scenes/Online.h"
#include "scenes/RaceTracks.h"
#include "scenes/RaceUi.h"
#include "scenes/SceneKit.h"
#include "scenes/SpaceShips.h"

#include <algorithm>

namespace scenes {

using engine::GameObject;
using engine::Vec3;

namespace {
constexpr uint64_t kCitySeed = 2027;

engine::GameObject* addMarker(engine::GameObject* parent, engine::Color color, engine::Color glow) {
    auto* pad = GameObject::create("Marker", &parent->transform());
    auto* mr = pad->addComponent<engine::MeshRenderer>();
    static const auto mesh = std::make_shared<engine::Mesh>(engine::MeshGen::box({8, 3, 8}));
    mr->mesh = mesh;
    auto mat = std::make_shared<engine::Material>("Zone marker", engine::ShaderKind::Transparent);
    mat->setColor(color);
    mat->setEmission(glow);
    mr->sharedMaterials = {mat};
    mr->castShadows = false;
    pad->transform().setLocalPosition({0, 1.5f, 0});
    return pad;
}

void addRaceZone(int raceNumber, Vec3 position) {
    auto* go = GameObject::create("RaceZone" + std::to_string(raceNumber));
    go->transform().setPosition(position);
    auto* box = go->addComponent<engine::BoxCollider>();
    box->setSize({8, 4, 8});
    box->setCenter({0, 2, 0});
    box->setTrigger(true);
    go->addComponent<RaceStartZone>()->raceNumber = raceNumber;
    addMarker(go, {0.2f, 1.f, 0.35f, 0.3f}, {0.05f, 0.3f, 0.1f});
}

void addSceneTrigger(const char* name, Vec3 position, bool shop) {
    auto* go = GameObject::create(name);
    go->transform().setPosition(position);
    auto* box = go->addComponent<engine::BoxCollider>();
    box->setSize({8, 4, 8});
    box->setCenter({0, 2, 0});
    box->setTrigger(true);
    go->addComponent<SceneLoad>()->shop = shop;
    // A glowing pad shows where the entrance is.
    addMarker(go, shop ? engine::Color{0.2f, 0.6f, 1.f, 0.3f} : engine::Color{1.f, 0.55f, 0.1f, 0.3f},
              shop ? engine::Color{0.05f, 0.15f, 0.3f} : engine::Color{0.3f, 0.15f, 0.02f});
}
}  // namespace

void buildFreeMap(engine::World& world) {
    addDaylight(world);
    // One fixed seed: the city is the same on every visit, so players learn its streets.
    city::CityParams params;
    params.seed = kCitySeed;
    const city::CityLayout layout = city::generateCity(params);
    auto* cityRoot = city::buildCity(world, layout);
    auto* maker = cityRoot->getComponent<city::CityMaker>();

    // Start on the lanes nearest the centre of the city.
    std::vector<engine::Transform*> lanes = maker->spawnPoints();
    const engine::Vec2 mid = (layout.bounds.min + layout.bounds.max) * 0.5f;
    const Vec3 centre{mid.x, 0.f, mid.y};
    std::sort(lanes.begin(), lanes.end(), [&](engine::Transform* a, engine::Transform* b) {
        return glm::distance(a->position(), centre) < glm::distance(b->position(), centre);
    });
    if (lanes.size() > 8) lanes.resize(8);
    addDrivingRig(lanes);
    addOnFoot();
    PauseUI* hub = addHub({.isRacing = false});
    addOnline(hub);
    // After a while in the city: what the marked zones do.
    addGuidePanels({.guideId = 2, .timer = 40});

    // The race list: harder races bring more opponents and more prize money.
    std::vector<RaceEntry> races;
    for (int n = 0; n < kRaceTrackCount; ++n) races.push_back({.difficulty = n, .enemiesCount = 4 + n});
    addRaceSelection(hub, races);

    // The shop and the tuning garage open on two streets a little way from the start.
    const auto& sp = layout.spawnPoints;
    if (sp.size() > 40) {
        addSceneTrigger("ShopEntrance", sp[sp.size() / 3].position, true);
        addSceneTrigger("TuningEntrance", sp[sp.size() * 2 / 3].position, false);
        // One race start per race of the list, spread over the city's lanes.
        for (int n = 0; n < kRaceTrackCount; ++n)
            addRaceZone(n, sp[(sp.size() / 9) * static_cast<size_t>(n + 1) + 7].position);
    }

    // A phone keeps the lamp posts but drops their lights, and a third of the posts themselves.
    const bool mobile = Platform::isMobile();
    auto* lighten = GameObject::create("MobileManager");
    auto* lights = lighten->addComponent<MobileManager>();
    lights->isDestroyableOnMobile = mobile;
    lights->slowMotionKey = false;  // the hub has B
    auto* posts = lighten->addComponent<Mobilemanager>();
    posts->isBothLogic = true;
    for (engine::Light* l : maker->lampLights()) {
        lights->objects.emplace_back(&l->gameObject());
        if (engine::Transform* post = l->transform().parent())
            posts->destroyableObjects.emplace_back(&post->gameObject());
    }
    posts->numberOfDestroyableObjects =
        mobile ? static_cast<int32_t>(posts->destroyableObjects.size() / 3) : 0;

    addSpaceShips(layout, *cityRoot, lanes.empty() ? centre : lanes[0]->position());

    auto* bots = GameObject::create("Bots");
    auto* police = GameObject::create("BotsPolice", &bots->transform());
    auto* robbers = GameObject::create("BotsRobbers", &bots->transform());
    auto* manager = bots->addComponent<BotsManager>();
    manager->botsPolice = police;
    manager->botsRobbers = robbers;
}

}  // namespace scenes
