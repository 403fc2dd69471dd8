/*
 * Hides every car in the list, then shows one picked at random; a null entry picked leaves none
 * shown.
 */
#include "game/flow/RandomCar.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

void RandomCar::start() {
    for (auto& c : car)
        if (c) c->setActive(false);
    if (car.empty()) return;
    auto& chosen =
        car[static_cast<size_t>(engine::World::current().random().range(0, static_cast<int>(car.size())))];
    if (chosen) chosen->setActive(true);
}
