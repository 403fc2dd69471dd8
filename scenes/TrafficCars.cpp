/*
 * Supplies the city's traffic system with cars. addTraffic installs a makeCar callback that turns
 * a pick number into a design and paint, instantiates the matching prefab and returns a body with
 * its size and a drive function. The prefab cache belongs to the callback and lives on after
 * addTraffic returns. Steering flows the other way: the traffic system calls drive, which passes
 * the aim and speed to the car's TrafficDriver.
 */
#include "scenes/TrafficCars.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "city/CityMaker.h"
#include "city/TrafficSystem.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/world/Headlights.h"
#include "scenes/CarCatalog.h"
#include "vehicle/CarFactory.h"
#include "vehicle/CarStyle.h"
#include "vehicle/TrafficDriver.h"

namespace scenes {

namespace {
// Everyday paints; taxis keep their yellow.
const engine::Color kPaints[] = {
    {0.85f, 0.85f, 0.87f}, {0.12f, 0.12f, 0.13f}, {0.55f, 0.57f, 0.6f}, {0.62f, 0.08f, 0.07f},
    {0.1f, 0.2f, 0.45f},   {0.18f, 0.35f, 0.25f}, {0.75f, 0.6f, 0.35f}, {0.35f, 0.55f, 0.75f},
};
constexpr size_t kPaintCount = sizeof kPaints / sizeof kPaints[0];

// Prefabs are built on first use: each design and paint makes its own model.
class TrafficPrefabs {
public:
    TrafficPrefabs() : designs_(trafficDesigns()) {}
    bool empty() const { return designs_.empty(); }
    // Must choose by the same remainder as prefab(), since makeCar takes the size from here and
    // the model from there. The list must not be empty, or the remainder divides by zero;
    // addTraffic checks that first.
    const vehicle::CarDesign& design(uint64_t pick) const { return designs_[pick % designs_.size()]; }
    const engine::Prefab& prefab(uint64_t pick) {
        // The remainder picks the design and the bits from 16 up pick the paint, so the two vary
        // separately. With five designs, pick 0x30007 gives design 0 and paint 3. Taxis use
        // kPaintCount, an index past the palette that means the design's own colour.
        const size_t d = pick % designs_.size();
        const size_t paint =
            designs_[d].style == vehicle::CarStyle::Taxi ? kPaintCount : (pick >> 16) % kPaintCount;
        // An entry starts as null and is built once, so later cars of the same design and paint
        // share one prefab.
        auto& slot = cache_[{d, paint}];
        if (!slot) {
            vehicle::CarDesign design = designs_[d];
            if (paint < kPaintCount) design.color = kPaints[paint];
            design.name = "Traffic " + design.name;
            slot = std::make_unique<engine::Prefab>(vehicle::makeCarPrefab(design));
        }
        return *slot;
    }

private:
    std::vector<vehicle::CarDesign> designs_;
    std::map<std::pair<size_t, size_t>, std::unique_ptr<engine::Prefab>> cache_;
};
}  // namespace

city::TrafficSystem* addTraffic(city::CityMaker& cityMaker) {
    engine::GameObject* go = engine::GameObject::find("TrafficSystem");
    auto* traffic = go ? go->getComponent<city::TrafficSystem>() : nullptr;
    if (!traffic) {
        engine::Log::error("addTraffic: the scene has no traffic system");
        return nullptr;
    }
    // Only the address is kept, so the city maker must outlive the traffic system's use of it.
    traffic->city = &cityMaker;
    auto prefabs = std::make_shared<TrafficPrefabs>();
    if (prefabs->empty()) {
        engine::Log::error("addTraffic: the car table has no traffic cars");
        // The system is still returned, but without a makeCar from here.
        return traffic;
    }
    traffic->makeCar = [prefabs](engine::World& world, engine::Vec3 at, engine::Quat rotation,
                                 uint64_t pick) -> city::TrafficCarBody {
        engine::GameObject* car = world.instantiate(prefabs->prefab(pick), at, rotation);
        if (!car) return {};
        auto* driver = car->addComponent<vehicle::TrafficDriver>();
        const vehicle::CarDesign& d = prefabs->design(pick);
        // Beams at night on the cars near the player; the lamps themselves glow on every car.
        auto* beams = car->addComponent<Headlights>();
        // Half the body length forward and 0.7 m up puts the beams at the nose: 2.2 m ahead for a
        // car 4.4 m long.
        beams->offset = {0.f, 0.7f, d.bodySize.z * 0.5f};
        beams->range = 30.f;
        beams->litWithin = 70.f;
        city::TrafficCarBody body;
        body.object = car;
        body.length = d.bodySize.z;
        body.width = d.bodySize.x;
        // Holds a Ref and checks it on each call, so a drive function kept after its driver is
        // gone does nothing.
        body.drive = [ref = engine::Ref<vehicle::TrafficDriver>(driver)](engine::Vec3 aim, float speed) {
            if (vehicle::TrafficDriver* dr = ref.get()) {
                dr->aim = aim;
                dr->targetSpeed = speed;
            }
        };
        return body;
    };
    return traffic;
}

}  // namespace scenes
