/*
 * Fits cars with headlights, sirens and light bars, and sets out the police cars, the robbers'
 * cars and the parking places. The fitting helpers work on any car, measuring its body mesh to
 * find the roof and the nose. Both fleets follow the same path: take a design from the car table,
 * make one prefab, instantiate it at each spot and give each driver the same road planner.
 * kerbSpots works apart from them, turning lane spots into places on the sidewalk.
 */
#include "scenes/PoliceCars.h"

#include <algorithm>
#include <cmath>

#include "city/CityLayout.h"
#include "engine/components/AudioSource.h"
#include "engine/components/Camera.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "game/missions/PoliceController.h"
#include "game/missions/PoliceDetecter.h"
#include "game/missions/PoliceSwitcher.h"
#include "game/missions/RobberBot.h"
#include "game/world/Headlights.h"
#include "scenes/CarCatalog.h"
#include "vehicle/CarFactory.h"
#include "vehicle/CarStyle.h"
#include "vehicle/PursuitDriver.h"

namespace scenes {

using engine::GameObject;
using engine::Vec3;

namespace {
// The top of the car's body model, in the car's space.
float roofHeight(GameObject& car) {
    // Counts on a direct lookup of a child named "Body" with the mesh on that same object; without
    // it the height falls back to 1.4. The body's own height offset is added because the mesh
    // bounds are in the body's space.
    if (engine::Transform* body = car.transform().find("Body"))
        if (auto* r = body->gameObject().getComponent<engine::MeshRenderer>(); r && r->mesh)
            return body->localPosition().y + r->mesh->bounds().max.y;
    return 1.4f;
}

// Uses the same "Body" lookup as roofHeight, with 2.2 when there is no mesh to measure.
float noseLength(GameObject& car) {
    if (engine::Transform* body = car.transform().find("Body"))
        if (auto* r = body->gameObject().getComponent<engine::MeshRenderer>(); r && r->mesh)
            return r->mesh->bounds().max.z;
    return 2.2f;
}

std::shared_ptr<engine::Material> beacon(const char* name, engine::Color color) {
    auto m = std::make_shared<engine::Material>(name);
    m->setColor(color);
    // Glows at 80% of its own colour, so a red of 0.95 emits 0.76 and the bar stays visible in the
    // dark.
    m->setEmission({color.r * 0.8f, color.g * 0.8f, color.b * 0.8f, 1.f});
    return m;
}

engine::AudioSource* addSiren(GameObject& go) {
    auto* siren = go.addComponent<engine::AudioSource>();
    siren->clip = go.world().audio().clip("siren");
    siren->loop = true;
    siren->volume = 0.6f;
    return siren;
}

void addHeadlights(GameObject& car) {
    auto* lights = car.addComponent<Headlights>();
    // The extra 0.1 puts the lights just ahead of the bodywork: a nose at 2.2 gives 2.3.
    lights->offset = {0.f, 0.75f, noseLength(car) + 0.1f};
}

// The first entry of the style wins. A missing style yields the table's first car, so null comes
// back only when the table is empty. The pointer leads into the table itself, not to a copy.
const vehicle::CarDesign* designOf(vehicle::CarStyle style) {
    for (const CarEntry& e : carTable())
        if (e.design.style == style) return &e.design;
    return carTable().empty() ? nullptr : &carTable().front().design;
}
}  // namespace

PoliceDetecter* addLightBar(GameObject& car, bool withBody) {
    const float roof = roofHeight(car);
    auto* bar = GameObject::create("LightBar", &car.transform());
    // For a roof at 1.4 the bar's origin is at 1.52. The halves hang 0.06 below it and are 0.12
    // tall, so they fill 1.40 to 1.52 and rest on the roof.
    bar->transform().setLocalPosition({0.f, roof + 0.12f, -0.1f});
    if (withBody) {
        // Made once and shared by every bar with a body, so changing one of these materials would
        // recolour all of them.
        static const auto half = std::make_shared<engine::Mesh>(engine::MeshGen::box({0.5f, 0.12f, 0.24f}));
        static const auto red = beacon("Light bar red", {0.95f, 0.05f, 0.05f});
        static const auto blue = beacon("Light bar blue", {0.05f, 0.2f, 1.f});
        for (float side : {-1.f, 1.f}) {
            auto* h = GameObject::create(side < 0 ? "RedHalf" : "BlueHalf", &bar->transform());
            h->transform().setLocalPosition({side * 0.26f, -0.06f, 0.f});
            auto* r = h->addComponent<engine::MeshRenderer>();
            r->mesh = half;
            r->sharedMaterials = {side < 0 ? red : blue};
            r->castShadows = false;
        }
    }
    auto* detecter = bar->addComponent<PoliceDetecter>();
    for (float side : {-1.f, 1.f}) {
        auto* carrier = GameObject::create(side < 0 ? "Red" : "Blue", &bar->transform());
        carrier->transform().setLocalPosition({side * 0.35f, 0.15f, 0.f});
        auto* l = carrier->addComponent<engine::Light>();
        l->type = engine::Light::Type::Point;
        l->color = side < 0 ? engine::Color{1.f, 0.1f, 0.08f} : engine::Color{0.15f, 0.3f, 1.f};
        // Both lights start dark, with no range and no intensity, until something raises the
        // values. The detecter is given the carrier objects rather than the lights on them.
        l->range = 0.f;
        l->intensity = 0.f;
        (side < 0 ? detecter->lightRed : detecter->lightBlue) = carrier;
    }
    return detecter;
}

// The siren and the switcher share a child object, but the light bar goes on the car itself, since
// its height is measured from the car's "Body" child.
void addPlayerCarKit(GameObject& car, const vehicle::CarDesign& design) {
    addHeadlights(car);
    auto* kit = GameObject::create("PoliceKit", &car.transform());
    addSiren(*kit);
    auto* switcher = kit->addComponent<PoliceSwitcher>();
    // The police model carries its own bar on the roof; other cars get one fitted.
    switcher->lights = addLightBar(car, design.style != vehicle::CarStyle::Police);
}

std::vector<engine::Transform*> kerbSpots(GameObject* parent, const city::CityLayout& layout,
                                          const std::vector<engine::Transform*>& laneSpots,
                                          float kerbHeight) {
    // A parked car's half length and half width with a little room, the same as the city's cars.
    constexpr float kHalfLength = 2.6f, kHalfWidth = 0.95f;
    const auto& lanes = layout.laneGraph.lanes();
    // A sidewalk 3 wide gives 1.5 + 0.2 = 1.7, inside the limits 0.95 and 2.05. One 1.2 wide gives
    // limits of 0.6 and 0.6, so the car stands in the middle. The inner min and max keep the lower
    // limit from passing the upper one, which std::clamp requires.
    const float sidewalk = layout.params.sidewalkWidth;
    // Off the kerb's edge and the lamp posts standing along it, inside the sidewalk where it is narrow.
    const float fromKerb = std::clamp(sidewalk * 0.5f + 0.2f, std::min(kHalfWidth, sidewalk * 0.5f),
                                      std::max(sidewalk - kHalfWidth, sidewalk * 0.5f));
    std::vector<Vec3> taken;
    std::vector<engine::Transform*> out;
    // Each lane spot adds exactly one entry, in the same order, whether a kerb place is found or
    // not, so callers can match the two lists by index.
    for (engine::Transform* spot : laneSpots) {
        const auto on = layout.laneGraph.nearest(spot->position());
        const city::Lane* lane = on ? &lanes[static_cast<size_t>(on->lane)] : nullptr;
        if (!lane || lane->street < 0 || lane->street >= static_cast<int>(layout.streets.size())) {
            out.push_back(spot);  // no street to park beside: the lane spot as it is
            continue;
        }
        const city::Street& street = layout.streets[static_cast<size_t>(lane->street)];
        const Vec3 along = street.direction();
        const float length = street.length();
        const auto centreAt = [&](float t) { return street.start + along * t; };
        // How far along the street the lane point lies, measured from the street's start.
        const float t0 = glm::dot(on->position - street.start, along);
        // The kerb on the lane's side of the centre line (right-hand traffic: to the right of its way).
        Vec3 side = on->position - centreAt(t0);
        side.y = 0;
        // A point on the centre line gives no side and cannot be normalised, so the lane's
        // direction decides: a lane running along +z gets the side -x.
        side =
            glm::length(side) > 1e-3f ? glm::normalize(side) : Vec3(-lane->direction.z, 0, lane->direction.x);
        const float lateral = street.width * 0.5f + fromKerb;
        // Tells whether a car centred at t fits. On a street 40 long, t must lie between 3.6 and
        // 36.4. Lamp posts must be at least 3.0 away, measured flat, and cars already placed at
        // least 6.2 from centre to centre.
        const auto clear = [&](float t) {
            if (t < kHalfLength + 1.f || t > length - kHalfLength - 1.f) return false;  // crossings
            const Vec3 p = centreAt(t) + side * lateral;
            for (const city::Lamp& l : layout.lamps)
                if (glm::distance(Vec3(l.position.x, 0, l.position.z), Vec3(p.x, 0, p.z)) <
                    kHalfLength + 0.4f)
                    return false;
            for (const Vec3& q : taken)
                if (glm::distance(q, p) < 2.f * kHalfLength + 1.f) return false;
            return true;
        };
        // The nearest clear place along the kerb, searched outward from beside the lane spot.
        float best = -1.f;
        // From t0 = 10 it tries 10, 11, 9, 12, 8 and so on, so the first hit is the nearest to
        // within a step. A negative best can mean "none yet" because clear refuses every t below
        // 3.6.
        for (float step = 0; step < length && best < 0; step += 1.f)
            for (float t : {t0 + step, t0 - step})
                if (best < 0 && clear(t)) best = t;
        if (best < 0) {
            out.push_back(spot);  // a kerb too short or too full (never in the generated city)
            continue;
        }
        const Vec3 p = centreAt(best) + side * lateral;
        // Remembered so that later spots keep their distance; spots early in the list get the
        // first choice.
        taken.push_back(p);
        auto* place = GameObject::create("KerbSpot", parent ? &parent->transform() : nullptr);
        // The lane spot's rotation is kept, so the parked car faces the way its lane runs. The
        // height comes from the kerb, not from the street's points.
        place->transform().setPositionAndRotation({p.x, kerbHeight + 0.05f, p.z}, spot->rotation());
        out.push_back(&place->transform());
    }
    return out;
}

std::vector<GameObject*> addPoliceCars(GameObject* group, const std::vector<engine::Transform*>& spots,
                                       std::shared_ptr<const vehicle::RoutePlanner> roads) {
    std::vector<GameObject*> cars;
    const vehicle::CarDesign* design = designOf(vehicle::CarStyle::Police);
    if (!design) return cars;
    const engine::Prefab prefab = vehicle::makeCarPrefab(*design);
    engine::World& world = group->world();
    for (engine::Transform* spot : spots) {
        GameObject* car = world.instantiate(prefab, spot->position(), spot->rotation(), &group->transform());
        car->setName("PoliceCar" + std::to_string(cars.size()));
        addSiren(*car);
        auto* driver = car->addComponent<vehicle::PursuitDriver>();
        // The drivers share one planner, and each shared pointer keeps it alive after the caller
        // lets go of its own.
        driver->roads = roads;
        car->addComponent<PoliceController>();
        addLightBar(*car, false);
        addHeadlights(*car);
        // Switched off only after all its parts are on. The car still goes into the returned list,
        // which keeps the order of the spots and is how the caller can reach it to switch it on.
        car->setActive(false);
        cars.push_back(car);
    }
    return cars;
}

// Unlike the police cars, these are left active and no list is returned. With an empty car table
// nothing is created.
void addRobberCars(GameObject* group, const std::vector<engine::Transform*>& spots,
                   const std::vector<Vec3>& hideouts, std::shared_ptr<const vehicle::RoutePlanner> roads) {
    const vehicle::CarDesign* design = designOf(vehicle::CarStyle::Muscle);
    if (!design) return;
    const engine::Prefab prefab = vehicle::makeCarPrefab(*design);
    engine::World& world = group->world();
    int n = 0;
    for (engine::Transform* spot : spots) {
        GameObject* car = world.instantiate(prefab, spot->position(), spot->rotation(), &group->transform());
        car->setName("RobberCar" + std::to_string(n++));
        auto* driver = car->addComponent<vehicle::PursuitDriver>();
        driver->roads = roads;
        // Set for the robbers only; the police drivers keep the default of this field.
        driver->topShare = 0.75f;
        auto* bot = car->addComponent<RobberBot>();
        bot->hideouts = hideouts;
        addHeadlights(*car);
    }
}

}  // namespace scenes
