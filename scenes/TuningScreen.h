#pragma once
#include <vector>

namespace engine {
class GameObject;
}
class TuningManager;

namespace scenes {

// The tuning screen inside `tuningCont` (a full-window panel): the car's name, one tab per part
// category the car has and one for the body paint, the part stepper ("PartPrevious", "PartNext") and
// the colour picker. `cars` are the car models by car index, each with a TuningCar.
TuningManager* addTuningScreen(engine::GameObject* tuningCont, const std::vector<engine::GameObject*>& cars);

}  // namespace scenes
