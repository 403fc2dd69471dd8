#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Transform;
}

// Puts the selected car on a random start transform of a driving scene and hands it to the vehicle
// package as the player's car.
class CarSpawner : public engine::Component {
public:
    static engine::InstanceSlot<CarSpawner> Instance;

    std::vector<engine::Prefab> car;           // indexed by car index
    std::vector<engine::Transform*> startPos;  // scene transforms; they live as long as the scene
    engine::Ref<engine::GameObject> playerCar;
    int _selectedCar = 0;
    int pos = 0;

    void SpawnCar();
    // Replaces the player's car with the one now stored as selected (the menu's picker).
    void Respawn();

    void awake() override;
    void start() override;

private:
    engine::Routine settle();
    void putBack();
};
