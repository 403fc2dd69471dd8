/*
 * Spawns the player's car at a random start transform and keeps it there while the scene settles.
 * awake() spawns through SpawnCar(), and start() then launches settle(), which hands the car to
 * the game controller and the traffic. Respawn() repeats both steps for a newly stored selection.
 * `playerCar` and `pos` link the steps: one says which car to hold, the other where.
 */
#include "game/flow/CarSpawner.h"

#include "city/TrafficSystem.h"
#include "engine/base/Log.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/flow/SavedData.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

engine::InstanceSlot<CarSpawner> CarSpawner::Instance;

void CarSpawner::awake() {
    Instance = this;
    SpawnCar();
}

// An index outside the list falls back to car 0, but only in `_selectedCar`; the saved value stays
// as it was. With 5 cars, a stored 7 spawns car 0.
void CarSpawner::SpawnCar() {
    _selectedCar = saved::SelectedCar.get();
    if (car.empty()) {
        engine::Log::error("CarSpawner: the car list is empty; nothing spawned");
        return;
    }
    if (_selectedCar < 0 || _selectedCar >= static_cast<int>(car.size())) {
        engine::Log::error("CarSpawner: stored car index " + std::to_string(_selectedCar) +
                           " is outside the car list of " + std::to_string(car.size()) +
                           " cars; spawning car 0");
        _selectedCar = 0;
    }
    if (startPos.empty()) {
        engine::Log::error("CarSpawner: the scene has no start transforms; nothing spawned");
        return;
    }
    // Kept in a field because putBack() later needs the same start point.
    pos = engine::World::current().random().range(0, static_cast<int>(startPos.size()));
    engine::Transform* start = startPos[static_cast<size_t>(pos)];
    auto& world = gameObject().world();
    engine::GameObject* spawned = world.instantiate(car[static_cast<size_t>(_selectedCar)], start->position(),
                                                    start->rotation(), start);
    playerCar = spawned;
    if (!spawned) return;
    engine::Log::message("Spawned car " + std::to_string(_selectedCar) + " (" + spawned->name() +
                         ") at start point " + std::to_string(pos));
    if (auto* rb = spawned->getComponent<engine::Rigidbody>()) rb->setPosition(start->position());
}

void CarSpawner::Respawn() {
    if (playerCar) {
        // Out of the physics world at once; the object itself goes at the end of the frame.
        playerCar->setActive(false);
        engine::Object::destroy(playerCar.get());
        // Cleared before spawning: SpawnCar() can return early without a new car, and the check
        // below must then see null.
        playerCar = nullptr;
    }
    SpawnCar();
    if (playerCar) startRoutine(settle());
}

void CarSpawner::start() {
    if (playerCar) startRoutine(settle());
}

// Moves both the body and the transform, so physics and scene agree on the position. The rotation
// is left alone.
void CarSpawner::putBack() {
    if (!playerCar) return;
    const engine::Vec3 p = startPos[static_cast<size_t>(pos)]->position();
    if (auto* rb = playerCar->getComponent<engine::Rigidbody>()) rb->setPosition(p);
    playerCar->transform().setPosition(p);
}

// Callers check `playerCar` first, since the opening lines use it unchecked; putBack() checks
// again after the waits.
engine::Routine CarSpawner::settle() {
    if (auto* controller = playerCar->getComponent<vehicle::CarController>())
        vehicle::GameController::get().selectPlayerCar(controller);
    if (city::TrafficSystem::Instance) city::TrafficSystem::Instance->setPlayer(&playerCar->transform());
    // The start frame is the first; the car is put back on the 4th to the 7th frames, after the physics
    // and traffic set-up had a chance to push it.
    for (int i = 0; i < 3; ++i) co_await engine::NextFrame{};
    for (int i = 0; i < 4; ++i) {
        putBack();
        if (i < 3) co_await engine::NextFrame{};
    }
}
