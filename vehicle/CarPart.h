#pragma once
#include <memory>

#include "engine/core/Component.h"

namespace engine {
class Material;
}

namespace vehicle {

// Tunable part categories, numbered as the tuning screen stores them.
enum class PartCategory { Wheels = 0, Spoiler = 1, FrontBumper = 2, BackBumper = 3, Roof = 4 };
inline constexpr int kPartCategoryCount = 5;

// Marks one switchable part object of a car model. Only the chosen part of a category is active; an
// empty object (no renderer, no material) is a valid choice and stands for "no spoiler" or a plain
// roof. The game's tuning attaches its own component next to this one.
class CarPart : public engine::Component {
public:
    PartCategory category = PartCategory::Spoiler;
    int index = 0;       // position in the car's list of this category, in hierarchy order
    int wheelGroup = 0;  // wheels only: the rim design, 0 being the car's standard wheel
    // The material a colour picker recolours; this car's own instance, shared by nothing else (a wheel
    // group shares one among its four wheels). Null when the part has nothing to colour.
    std::shared_ptr<engine::Material> material;
};

}  // namespace vehicle
