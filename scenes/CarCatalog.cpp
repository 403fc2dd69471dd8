/*
 * Keeps one table as the source for the cars and derives the other lists from it. carDesigns()
 * copies the designs out of the table, and the three prefab lists are built from those designs in
 * the same order, so an index means the same car in each of them. The table and these lists are
 * function statics, built at first use and not changed afterwards, so references and entry
 * pointers stay valid. trafficDesigns() differs: it returns a fresh, filtered copy whose positions
 * are not car indices.
 */
#include "scenes/CarCatalog.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "game/online/PlayerGameObject.h"
#include "scenes/CarTuning.h"
#include "scenes/PoliceCars.h"

namespace scenes {

const std::vector<CarEntry>& carTable() {
    using engine::Color;
    constexpr PickerRole Free = PickerRole::Free;
    constexpr PickerRole Unlockable = PickerRole::Unlockable;
    // A local name for None: these cars are left out of the picker.
    constexpr PickerRole Shop = PickerRole::None;
    // One line per car, in car-index order: never reorder, only append.
    static const std::vector<CarEntry> table = [] {
        std::vector<CarEntry> v;
        using vehicle::CarStyle;
        // Appends one car. The written index serves only as a check on the position; it is not
        // what gets stored.
        auto add = [&](int index, CarStyle style, const char* name, int32_t price, PickerRole picker,
                       bool traffic, engine::Vec3 size, Color color, float mass, float torque, float top,
                       float grip, bool fwd, bool rwd, float wheel = 0.36f) {
            // A mismatch is logged and the car is still added under its real position: a line
            // saying 7 at position 6 becomes car 6. So the index in an entry always equals its
            // place in the vector, which findCar() relies on.
            if (index != static_cast<int>(v.size()))
                engine::Log::error("Car table: " + std::string(name) + " is listed as car " +
                                   std::to_string(index) + " at position " + std::to_string(v.size()));
            CarEntry e;
            e.index = static_cast<int>(v.size());
            e.price = price;
            e.picker = picker;
            e.traffic = traffic;
            vehicle::CarDesign& s = e.design;
            s.name = name;
            s.style = style;
            s.bodySize = size;
            s.color = color;
            s.mass = mass;
            s.maxMotorTorque = torque;
            s.topSpeedKmh = top;
            s.grip = grip;
            s.frontDrive = fwd;
            s.rearDrive = rwd;
            s.wheelRadius = wheel;
            v.push_back(e);
        };
        // clang-format off
        add(0, CarStyle::Hatch, "Hatch", 0, Free, true, {1.7f, 0.7f, 3.9f}, {0.85f, 0.12f, 0.1f}, 1050, 1500, 170, 1.0f, true, false);
        add(1, CarStyle::Sedan, "Sedan", 3000, Free, true, {1.8f, 0.72f, 4.5f}, {0.15f, 0.3f, 0.75f}, 1350, 1900, 190, 1.0f, false, true);
        add(2, CarStyle::Coupe, "Coupe", 6000, Free, true, {1.8f, 0.62f, 4.3f}, {0.95f, 0.75f, 0.1f}, 1250, 2200, 220, 1.05f, false, true);
        add(3, CarStyle::Muscle, "Muscle", 10000, Free, false, {1.9f, 0.7f, 4.7f}, {0.1f, 0.1f, 0.1f}, 1550, 2800, 230, 0.95f, false, true);
        add(4, CarStyle::Roadster, "Roadster", 12000, Unlockable, false, {1.75f, 0.55f, 4.0f}, {0.9f, 0.9f, 0.92f}, 1000, 1900, 215, 1.1f, false, true);
        // From here on the cars are outside the picker, whose range ends at car 4 (kPickerCars is
        // 5). A new car that the picker should offer would need that constant raised as well.
        add(5, CarStyle::Wagon, "Wagon", 4000, Shop, true, {1.85f, 0.8f, 4.8f}, {0.3f, 0.5f, 0.3f}, 1500, 1900, 185, 1.0f, true, true);
        add(6, CarStyle::Van, "Van", 5000, Shop, true, {1.95f, 1.2f, 4.9f}, {0.95f, 0.95f, 0.95f}, 1900, 2300, 160, 0.95f, false, true, 0.38f);
        add(7, CarStyle::Pickup, "Pickup", 7000, Shop, true, {1.95f, 0.95f, 5.2f}, {0.6f, 0.25f, 0.1f}, 2000, 2800, 175, 1.0f, true, true, 0.42f);
        add(8, CarStyle::Suv, "SUV", 9000, Shop, true, {1.95f, 1.05f, 4.7f}, {0.25f, 0.25f, 0.3f}, 2100, 3000, 190, 1.0f, true, true, 0.42f);
        add(9, CarStyle::Super, "Super", 40000, Shop, false, {1.95f, 0.55f, 4.5f}, {0.95f, 0.35f, 0.0f}, 1400, 3300, 290, 1.2f, false, true, 0.35f);
        add(10, CarStyle::Rally, "Rally", 18000, Shop, false, {1.8f, 0.72f, 4.2f}, {0.1f, 0.45f, 0.9f}, 1250, 2500, 210, 1.1f, true, true);
        add(11, CarStyle::Taxi, "Taxi", 4500, Shop, true, {1.8f, 0.75f, 4.6f}, {0.98f, 0.82f, 0.1f}, 1400, 1900, 185, 1.0f, false, true);
        add(12, CarStyle::Police, "Police", 25000, Shop, false, {1.85f, 0.75f, 4.8f}, {0.92f, 0.92f, 0.95f}, 1600, 2700, 230, 1.05f, false, true);
        add(13, CarStyle::Kart, "Kart", 2000, Shop, false, {1.4f, 0.4f, 2.6f}, {0.2f, 0.8f, 0.2f}, 450, 800, 120, 1.2f, false, true, 0.28f);
        add(14, CarStyle::Truck, "Truck", 15000, Shop, true, {2.3f, 1.5f, 6.5f}, {0.5f, 0.1f, 0.5f}, 3500, 5200, 140, 0.9f, false, true, 0.5f);
        // clang-format on
        return v;
    }();
    return table;
}

const CarEntry* findCar(int index) {
    const auto& table = carTable();
    // Tested while the index is still signed: cast first, -1 would turn into a huge size_t. With
    // 15 cars, 0 to 14 pass, and 15 is logged and gives null.
    if (index < 0 || index >= static_cast<int>(table.size())) {
        engine::Log::error("Car table: no car " + std::to_string(index) + " (the table has " +
                           std::to_string(table.size()) + " cars)");
        return nullptr;
    }
    return &table[static_cast<size_t>(index)];
}

// The valid indices run from 0 to one less than this.
int carCount() {
    return static_cast<int>(carTable().size());
}

const std::vector<vehicle::CarDesign>& carDesigns() {
    static const std::vector<vehicle::CarDesign> designs = [] {
        std::vector<vehicle::CarDesign> v;
        for (const auto& e : carTable()) v.push_back(e.design);
        return v;
    }();
    return designs;
}

const std::vector<engine::Prefab>& carPrefabs() {
    static const std::vector<engine::Prefab> prefabs = [] {
        std::vector<engine::Prefab> v;
        for (const auto& s : carDesigns()) {
            // The player's cars are tunable and carry the player component that online play samples.
            engine::Prefab p = tunable(vehicle::makeCarPrefab(s), s.name);
            // The old build function is moved into the new one before the assignment replaces it,
            // and the design is copied in, so the prefab depends on neither the loop variable nor
            // the list. The car with its tuning is built first, then the player's components go on
            // top. Parts that the kit might add come after the tagging and so get no TuningItem
            // from it.
            p.build = [car = std::move(p.build), design = s](engine::GameObject& go) {
                car(go);
                go.addComponent<PlayerGameObject>();
                addPlayerCarKit(go, design);
            };
            v.push_back(std::move(p));
        }
        return v;
    }();
    return prefabs;
}

const std::vector<engine::Prefab>& carModelPrefabs() {
    static const std::vector<engine::Prefab> prefabs = [] {
        std::vector<engine::Prefab> v;
        for (const auto& s : carDesigns()) v.push_back(vehicle::makeCarModelPrefab(s));
        return v;
    }();
    return prefabs;
}

// Uses the design's name as the tuning name, just as carPrefabs() does, so that the model and the
// drivable car refer to the same saved choice.
const std::vector<engine::Prefab>& tunableCarModelPrefabs() {
    static const std::vector<engine::Prefab> prefabs = [] {
        std::vector<engine::Prefab> v;
        for (const auto& s : carDesigns()) v.push_back(tunable(vehicle::makeCarModelPrefab(s), s.name));
        return v;
    }();
    return prefabs;
}

// Built on each call. Cars that are not for traffic close up the order: position 3 holds the
// Wagon, which is car 5.
std::vector<vehicle::CarDesign> trafficDesigns() {
    std::vector<vehicle::CarDesign> v;
    for (const auto& e : carTable())
        if (e.traffic) v.push_back(e.design);
    return v;
}

}  // namespace scenes
