#pragma once
#include <string>

#include "engine/core/Prefab.h"

namespace engine {
class GameObject;
}

namespace scenes {

// Makes a built car model tunable: a TuningItem next to every part marker of the model (its category,
// wheel group, colour material and whether it is the shown choice) and a TuningCar on the car's root
// under `carName`, painting the body's first material.
void addTuning(engine::GameObject& car, const std::string& carName);
// The same car template with tuning added after its own build.
engine::Prefab tunable(engine::Prefab car, const std::string& carName);

}  // namespace scenes
