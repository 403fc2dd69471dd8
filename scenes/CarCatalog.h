#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Prefab.h"
#include "vehicle/CarFactory.h"

namespace scenes {

// How the first-run menu's car picker offers a car.
enum class PickerRole {
    None,        // not in the picker (reached through the shop)
    Free,        // may be picked at once
    Unlockable,  // locked until the picker's unlock ("BoughtCar" = 1)
};

// One car of the game. Its index is the shared car numbering ("SelectedCar", "BoughtCar/" keys, the
// spawner's, shop's and tuning lists, online skins): append only, never reorder.
struct CarEntry {
    int index = 0;
    vehicle::CarDesign design;  // name, looks and handling
    int32_t price = 0;          // shop price in dollars; car 0 is granted at the shop's first opening
    PickerRole picker = PickerRole::None;
    bool traffic = false;  // may appear as a city traffic car
};

// The picker shows the cars 0 to kPickerCars - 1, by car index.
inline constexpr int kPickerCars = 5;

// Every car of the game in car-index order.
const std::vector<CarEntry>& carTable();
// The entry of a car index, or null (logged) outside the table.
const CarEntry* findCar(int index);
int carCount();

// Views of the table, in car-index order.
const std::vector<vehicle::CarDesign>& carDesigns();
// Drivable cars: the spawner's list of every driving scene. Tunable: each shows the player's part choice
// saved under its design name.
const std::vector<engine::Prefab>& carPrefabs();
// Still models (no physics) with their standard parts: decoration, online players' skins (which must
// not show this player's choice).
const std::vector<engine::Prefab>& carModelPrefabs();
// Still models that are tunable like carPrefabs(): the shop's turntable and the tuning screen.
const std::vector<engine::Prefab>& tunableCarModelPrefabs();
// The designs that city traffic may use.
std::vector<vehicle::CarDesign> trafficDesigns();

}  // namespace scenes
