#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class Race;

// The city's race list: selecting a race stores its settings and prize in the preferences and opens the
// race card; also starts the numbered drift and destruction scenes.
class RacesController : public engine::Component {
public:
    static engine::InstanceSlot<RacesController> Instance;

    std::vector<engine::Ref<Race>> races;  // index = race number
    int32_t incomeCF = 1;
    int32_t totalMoney = 0;
    int32_t scene = 0;

    void StartRace(int i);
    void StartDrift(int i);
    void StartDestruction(int i);
    void CountMoney();
    // Selects race i and stores its settings and prize without opening the card.
    void SelectRace(int i);

    // The prize of a race: incomeCF × (difficulty × 100 + enemiesCount × 25) + 100.
    static int32_t prizeFor(int32_t difficulty, int32_t enemiesCount, int32_t incomeCF);

    Race* race(int i) const;  // null when out of range or gone

    void awake() override { Instance = this; }
};
