/*
 * Keeps the list of registered cars and the player's current one behind a single controller,
 * created on first request. Selecting a car registers it, stores it, then runs the hooks, so a
 * hook already finds it in both places.
 */
#include "vehicle/GameController.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "vehicle/CarController.h"

namespace vehicle {

engine::InstanceSlot<GameController> GameController::Instance;
engine::Static<std::vector<GameController::SelectionHook>> GameController::onPlayerCarSelected{{}};

GameController& GameController::get() {
    if (Instance) return *Instance.get();
    auto* go = engine::GameObject::create("GameController");
    auto* gc = go->addComponent<GameController>();
    Instance = gc;  // at once: inside a build scope its awake comes later
    return *gc;
}

// The first controller keeps the slot; a later one leaves it alone.
void GameController::awake() {
    if (!Instance) Instance = this;
}

void GameController::onDestroy() {
    cars.clear();
    playerCar = nullptr;
}

void GameController::registerCar(CarController* car) {
    if (!car || indexOf(car) >= 0) return;
    cars.emplace_back(car);
}

// Empty references go too, so later cars' indices can shift down. Losing the player's car runs no
// hooks.
void GameController::unregisterCar(CarController* car) {
    std::erase_if(cars, [&](const engine::Ref<CarController>& c) { return !c || c == car; });
    if (playerCar == car) playerCar = nullptr;
}

int GameController::indexOf(const CarController* car) const {
    for (size_t i = 0; i < cars.size(); ++i)
        if (cars[i].get() == car) return static_cast<int>(i);
    return -1;
}

// Reselecting the current car adds no duplicate but runs the hooks again.
void GameController::selectPlayerCar(CarController* car) {
    if (!car) return;
    registerCar(car);
    playerCar = car;
    for (const auto& hook : onPlayerCarSelected.get())
        if (hook) hook(*car);
}

}  // namespace vehicle
