#include "scenes/FreeMap.h"

#include "city/CityBuilder.h"
#include "city/CityGenerator.h"
#include "city/CityMaker.h"
#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/flow/BotsManager.h"
#include "game/flow/CityMapImage.h"
#include "game/flow/PauseUI.h"
#include "game/services/Platform.h"
#include "game/settings/MobileManager.h"
#include "game/settings/Mobilemanager.h"
#include "scenes/CityMaps.h"
#include "scenes/CityZones.h"
#include "scenes/GuidePanels.h"
#include "scenes/Hub.h"
#include "scenes/Online.h"
#include "scenes/RaceTracks.h"
#include "scenes/RaceUi.h"
#include "scenes/SceneKit.h"

#include <algorithm>

namespace scenes {

using engine::GameObject;
using engine::Vec3;

namespace {
constexpr uint64_t kCitySeed = 2027;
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
    PauseUI* hub = addHub({.isRacing = false});
    // Remote cars in the city are solid: they bump into the player's car and the traffic.
    addOnline(hub, {.fullRotationSync = true, .rigidBodySync = true, .velocitySync = true});
    // After a while in the city: what the marked zones do.
    addGuidePanels({.guideId = 2, .timer = 40});

    // The race list: harder races bring more opponents and more prize money.
    std::vector<RaceEntry> races;
    for (int n = 0; n < kRaceTrackCount; ++n) races.push_back({.difficulty = n, .enemiesCount = 4 + n});
    // The zones (races, drifts, destruction, shop, garage), the delivery job and the maps.
    std::vector<Vec3> starts;
    for (engine::Transform* t : lanes) starts.push_back(t->position());
    addCityZones(hub, layout, starts, races);
    addCityMaps(hub, renderCityMap(layout));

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

    auto* bots = GameObject::create("Bots");
    auto* police = GameObject::create("BotsPolice", &bots->transform());
    auto* robbers = GameObject::create("BotsRobbers", &bots->transform());
    auto* manager = bots->addComponent<BotsManager>();
    manager->botsPolice = police;
    manager->botsRobbers = robbers;
}

}  // namespace scenes
