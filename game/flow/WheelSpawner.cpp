/*
 * Instantiates each wheel under each non-null spawn point, at its pose: 3 wheels and 4 points give
 * 12 objects.
 */
#include "game/flow/WheelSpawner.h"

#include "engine/core/World.h"

void WheelSpawner::awake() {
    auto& world = gameObject().world();
    for (const auto& wheel : wheels)
        for (engine::Transform* point : spawnPoints)
            if (point) world.instantiate(wheel, point->position(), point->rotation(), point);
}
