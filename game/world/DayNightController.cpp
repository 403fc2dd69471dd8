/*
 * Applies a phase to the city's population: it stores the phase, then toggles the day and night
 * objects, sets the traffic cap and sends out police cars. Both switches end in the same apply
 * step, so repeating a phase is harmless.
 */
#include "game/world/DayNightController.h"

#include <algorithm>

#include "city/TrafficSystem.h"
#include "engine/core/GameObject.h"

engine::InstanceSlot<DayNightController> DayNightController::Instance;

void DayNightController::awake() {
    Instance = this;
}

void DayNightController::SetDayNight(bool day) {
    if (day)
        SwitchToDay();
    else
        SwitchToNight();
}

void DayNightController::SwitchToDay() {
    isDay = true;
    apply();
}

void DayNightController::SwitchToNight() {
    isDay = false;
    apply();
}

void DayNightController::CheckObjects() {
    for (auto& go : dayObj)
        if (go) go->setActive(isDay);
    for (auto& go : nightObj)
        if (go) go->setActive(!isDay);
}

int32_t DayNightController::trafficCap() const {
    // A count of 15 gives 7; a negative count gives 0.
    return std::max(0, (isDay ? traficDayCount : traficNightCount) / 2);
}

void DayNightController::apply() {
    CheckObjects();
    if (city::TrafficSystem* traffic = city::TrafficSystem::Instance.get())
        traffic->setMaxVehicles(trafficCap());
    // Only ever more: cars sent out at night stay out through the next day.
    const size_t out =
        std::min(policeCars.size(), static_cast<size_t>(isDay ? kPoliceByDay : kPoliceAtNight));
    // A shorter list limits the number, and an empty entry uses up its place.
    for (size_t i = 0; i < out; ++i)
        if (policeCars[i]) policeCars[i]->setActive(true);
}
