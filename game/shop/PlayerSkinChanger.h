#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

// Shows one car model out of a list by id: another online player's car.
class PlayerSkinChanger : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> cars;
    engine::Ref<engine::GameObject> curCar;

    // Shows cars[id] alone and returns it; an id outside the list (a skin this build does not have)
    // shows car 0 and says so.
    engine::GameObject* SetByID(int id);
};
