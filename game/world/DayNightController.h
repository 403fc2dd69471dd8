#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

// What the phase does to the city's population: objects only for the day or only for the night, the
// traffic cap around the player and how many of the police cars are out (3 by day, 5 at night; a car
// once out stays out).
class DayNightController : public engine::Component {
public:
    static engine::InstanceSlot<DayNightController> Instance;

    std::vector<engine::Ref<engine::GameObject>> policeCars;  // priority order
    int32_t traficDayCount = 0;
    int32_t traficNightCount = 0;
    bool isDay = true;
    std::vector<engine::Ref<engine::GameObject>> dayObj;
    std::vector<engine::Ref<engine::GameObject>> nightObj;

    static constexpr int kPoliceByDay = 3;
    static constexpr int kPoliceAtNight = 5;

    // The cap on traffic vehicles around the player for the phase last applied: half the phase's
    // traffic size, rounded down, never negative.
    int32_t trafficCap() const;

    void SetDayNight(bool day);
    void SwitchToDay();
    void SwitchToNight();
    void CheckObjects();

    void awake() override;

private:
    void apply();
};
