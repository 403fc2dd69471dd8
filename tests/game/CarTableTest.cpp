/*
 * Checks the car catalog at two levels: the table's data on its own, then each entry as a car
 * driven in a simulated world. The data test ties a car's position in the table to its index, and
 * the driving test picks each prefab by that index. The lookup test needs its harness only to read
 * the error log.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "scenes/CarCatalog.h"
#include "tests/support/Ground.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

using namespace engine;

namespace {

TEST(CarTable, IndicesNamesPricesAndPickerRolesHold) {
    const auto& table = scenes::carTable();
    // Fatal on a mismatch, so the fixed subscripts 4 and 9 below are reached only when the count
    // is 15.
    ASSERT_EQ(scenes::carCount(), 15);
    std::set<std::string> names;
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& car = table[i];
        EXPECT_EQ(car.index, static_cast<int>(i)) << car.design.name;
        EXPECT_FALSE(car.design.name.empty());
        // Tuning choices are stored under the car's name.
        EXPECT_TRUE(names.insert(car.design.name).second) << car.design.name << " is not unique";
        EXPECT_GE(car.price, 0) << car.design.name;
        // The picker offers exactly the cars 0 to kPickerCars - 1, by car index.
        EXPECT_EQ(car.picker != scenes::PickerRole::None, car.index < scenes::kPickerCars) << car.design.name;
    }
    EXPECT_EQ(table[0].price, 0) << "the shop grants car 0";
    EXPECT_EQ(table[4].picker, scenes::PickerRole::Unlockable) << "the picker's unlock selects car 4";
    EXPECT_FALSE(scenes::trafficDesigns().empty());
    EXPECT_EQ(scenes::carPrefabs().size(), table.size());
    EXPECT_EQ(scenes::carModelPrefabs().size(), table.size());
    EXPECT_EQ(scenes::findCar(9)->design.name, table[9].design.name);
}

TEST(CarTable, LookupOutsideTheTableIsLoggedAndNull) {
    testing_support::Harness h;
    EXPECT_EQ(scenes::findCar(15), nullptr);
    EXPECT_EQ(scenes::findCar(-1), nullptr);
    EXPECT_TRUE(h.loggedError("no car 15"));
}

// Every car of the table drives: spawned on flat ground, full throttle takes it forward.
TEST(CarTable, EveryCarDrivesForward) {
    for (const auto& entry : scenes::carTable()) {
        // A fresh harness for each car keeps the previous car, its ground and the held key out of
        // the next run.
        testing_support::Harness h;
        GameObject* car;
        {
            World::BuildScope scope(h.world());
            testing_support::addFlatGround();
            car = h->instantiate(scenes::carPrefabs()[static_cast<size_t>(entry.index)], {0, 0.05f, 0},
                                 Quat(1, 0, 0, 0));
        }
        auto* controller = car->getComponent<vehicle::CarController>();
        ASSERT_TRUE(controller) << entry.design.name;
        vehicle::GameController::get().selectPlayerCar(controller);
        // Half a second lets the car drop from its 0.05 spawn height and settle before the
        // throttle key goes down.
        h.seconds(0.5);
        h->input().queueKey(Key::Up, true);
        h.seconds(3.0);
        EXPECT_GT(car->transform().position().z, 5.f) << entry.design.name;
        EXPECT_GT(controller->speedKmh(), 15.f) << entry.design.name;
        // An up.y above 0.9 allows a tilt of about 25 degrees at most.
        EXPECT_GT(car->transform().up().y, 0.9f) << entry.design.name << " stays upright";
    }
}

}  // namespace
