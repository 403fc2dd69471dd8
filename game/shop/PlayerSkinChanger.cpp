/*
 * Switches every car model off and then the requested one on, falling back to car 0 for an unknown
 * id.
 */
#include "game/shop/PlayerSkinChanger.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"

engine::GameObject* PlayerSkinChanger::SetByID(int id) {
    if (cars.empty()) {
        engine::Log::error("PlayerSkinChanger: no car models to show skin " + std::to_string(id));
        // Clears the old choice, so curCar and the returned null agree.
        curCar = nullptr;
        return nullptr;
    }
    if (id < 0 || id >= static_cast<int>(cars.size())) {
        engine::Log::error("PlayerSkinChanger: no skin " + std::to_string(id) + " among " +
                           std::to_string(cars.size()) + " cars; showing car 0");
        id = 0;
    }
    for (const auto& car : cars)
        if (car) car->setActive(false);
    // Stored even when the slot is empty; the caller then gets null and no car is shown.
    curCar = cars[static_cast<size_t>(id)];
    if (curCar) curCar->setActive(true);
    return curCar.get();
}
