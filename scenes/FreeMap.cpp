#include "scenes/FreeMap.h"

#include "city/CityBuilder.h"
#include "city/CityGenerator.h"
#include "city/CityMaker.h"
#include "city/Pedestrians.h"
#include "city/WorldEdge.h"
#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/flow/BotsManager.h"
#include "game/flow/CityMapImage.h"
#include "game/flow/PauseUI.h"
#include "game/flow/ReviewPrompt.h"
#include "game/missions/CityRoutes.h"
#include "game/services/AppRating.h"
#include "game/services/Platform.h"
#include "game/settings/MobileManager.h"
#include "game/settings/Mobilemanager.h"
#include "scenes/CityMaps.h"
#include "scenes/CityZones.h"
#include "scenes/DayNightCycle.h"
#include "scenes/GuidePanels.h"
#include "scenes/Hub.h"
#include "scenes/OnFootRig.h"
#include "scenes/Online.h"
#include "scenes/PoliceCars.h"
#include "scenes/RaceTracks.h"
#include "scenes/RaceUi.h"
#include "scenes/SceneKit.h"
#include "scenes/SpaceShips.h"
#include "scenes/TrafficCars.h"

#include <algorithm>

namespace scenes {

using engine::GameObject;
using engine::Vec3;

namespace {
constexpr uint64_t kCitySeed = 2027;

// Police cars wait at the kerb around the city (more go out at night), robbers park farther out; the cycle
// switches the look and the population.
void addBotsAndCycle(city::CityMaker& maker, const city::CityLayout& layout, GameObject* police,
                     GameObject* robbers, const std::vector<engine::Transform*>& starts, PauseUI* hub) {
    auto roads = std::make_shared<CityRoutes>(std::make_shared<city::LaneGraph>(layout.laneGraph));
    // Bots keep clear of the player's start points, so nobody spawns into a parked police car.
    std::vector<engine::Transform*> lanes;
    for (engine::Transform* t : maker.spawnPoints())
        if (std::none_of(starts.begin(), starts.end(), [&](engine::Transform* s) {
                return glm::distance(s->position(), t->position()) < 40.f;
            }))
            lanes.push_back(t);
    std::vector<engine::Transform*> policeSpots, robberSpots;
    std::vector<Vec3> hideouts;
    const size_t n = lanes.size();
    if (n > 60) {
        for (size_t k = 0; k < 6; ++k) policeSpots.push_back(lanes[(n / 6) * k + n / 12 + 2]);
        for (size_t k = 0; k < 4; ++k) robberSpots.push_back(lanes[(n / 4) * k + n / 8 + 5]);
        for (size_t k = 0; k < n; k += std::max<size_t>(1, n / 40)) hideouts.push_back(lanes[k]->position());
        // The day's three are the ones nearest the start, so the player meets the police early.
        if (!starts.empty()) {
            const Vec3 start = starts.front()->position();
            std::sort(policeSpots.begin(), policeSpots.end(),
                      [&](engine::Transform* a, engine::Transform* b) {
                          return glm::distance(a->position(), start) < glm::distance(b->position(), start);
                      });
        }
    }
    // Parked at the kerb, out of the traffic's lanes.
    std::vector<engine::Transform*> both = policeSpots;
    both.insert(both.end(), robberSpots.begin(), robberSpots.end());
    both = kerbSpots(police->transform().parent() ? &police->transform().parent()->gameObject() : police,
                     layout, both, city::CityBuildOptions{}.kerbHeight);
    policeSpots.assign(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(policeSpots.size()));
    robberSpots.assign(both.begin() + static_cast<std::ptrdiff_t>(policeSpots.size()), both.end());
    DayNightOptions cycle;
    cycle.city = &maker;
    cycle.policeCars = addPoliceCars(police, policeSpots, roads);
    addRobberCars(robbers, robberSpots, hideouts, roads);
    // The entrances glow at night so they are found in the dark.
    auto* glow = GameObject::create("EntranceLights");
    for (const char* name : {"ShopZone", "TuningZone"})
        if (GameObject* entrance = GameObject::find(name)) {
            auto* l = GameObject::create("Glow", &glow->transform());
            l->transform().setPosition(entrance->transform().position() + Vec3(0, 4, 0));
            auto* light = l->addComponent<engine::Light>();
            light->color = {1.f, 0.7f, 0.35f};
            light->range = 16.f;
            light->intensity = 2.f;
        }
    cycle.nightOnly = {glow};
    if (hub && hub->inGameCont) cycle.hud = &hub->inGameCont->gameObject();
    addDayNightCycle(cycle);
}
}  // namespace

void buildFreeMap(engine::World& world) {
    addDaylight(world);
    // One fixed seed: the city is the same on every visit, so players learn its streets.
    city::CityParams params;
    params.seed = kCitySeed;
    const city::CityLayout layout = city::generateCity(params);
    // A phone thins out the lamp posts one by one later, so they stay separate there.
    auto* cityRoot = city::buildCity(world, layout, {.batchStatic = !Platform::isMobile()});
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
    addTraffic(*maker);
    // People on the sidewalks round the player; a phone keeps fewer of them.
    auto* people = GameObject::create("Pedestrians")->addComponent<city::PedestrianSystem>();
    people->city = maker;
    people->count = Platform::isMobile() ? 20 : 48;
    city::buildWorldEdge(world, layout);
    addOnFoot();
    PauseUI* hub = addHub({.isRacing = false});
    // Remote cars in the city are solid: they bump into the player's car and the traffic.
    addOnline(hub, {.fullRotationSync = true, .rigidBodySync = true, .velocitySync = true});
    // After a while in the city: what the marked zones do.
    addGuidePanels({.guideId = 2, .timer = 40});
    // The review prompt: the hub opens it once per installation, after a while of play.
    auto* rating = GameObject::create("AppRating");
    rating->addComponent<ReviewPrompt>();
    rating->addComponent<AppRating>();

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

    addSpaceShips(layout, *cityRoot, lanes.empty() ? centre : lanes[0]->position());

    auto* bots = GameObject::create("Bots");
    auto* police = GameObject::create("BotsPolice", &bots->transform());
    auto* robbers = GameObject::create("BotsRobbers", &bots->transform());
    auto* manager = bots->addComponent<BotsManager>();
    manager->botsPolice = police;
    manager->botsRobbers = robbers;
    addBotsAndCycle(*maker, layout, police, robbers, lanes, hub);
}

}  // namespace scenes
