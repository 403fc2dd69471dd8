#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Prefab.h"

namespace engine {
class Transform;
}

// Puts a copy of every wheel template on every spawn point; tuning later shows one wheel group.
class WheelSpawner : public engine::Component {
public:
    std::vector<engine::Prefab> wheels;
    std::vector<engine::Transform*> spawnPoints;
    void awake() override;
};
