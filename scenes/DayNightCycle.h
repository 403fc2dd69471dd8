#pragma once
#include <vector>

namespace engine {
class GameObject;
}
namespace city {
class CityMaker;
}
class DayNight;

namespace scenes {

struct DayNightOptions {
    city::CityMaker* city = nullptr;              // its building and lamp materials get night twins
    std::vector<engine::GameObject*> policeCars;  // priority order
    std::vector<engine::GameObject*> nightOnly;   // shown only at night
    std::vector<engine::GameObject*> dayOnly;     // shown only by day
    int trafficDay = 40;                          // traffic sizes (the cap is half)
    int trafficNight = 24;
    // The hub's driving HUD: the countdown panel joins it, so the pause menu and the offers hide it
    // with the rest of the HUD. Without one it has a canvas of its own.
    engine::GameObject* hud = nullptr;
};

// The day and night cycle of a daylight scene (after addDaylight): the night sky with stars and moon,
// the moonlight, the night ambient and fog, lit windows and lamp heads, the lamps' lights, the day and
// night colour grades, the countdown panel with its icons, and the controller of the population.
DayNight* addDayNightCycle(const DayNightOptions& options);

}  // namespace scenes
