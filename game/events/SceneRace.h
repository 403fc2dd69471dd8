#pragma once
#include <cstdint>

#include "engine/core/Component.h"

// The race a race scene runs when no race card chose it: the free race from the menu always, and a race
// scene started directly when no card's prize is waiting (a prize an event already paid is not one). Stores
// "Difficulty", "Enemies" and the prize in "FutureMoney" by the race list's formula, as a card would, before
// the race controller reads them.
class SceneRace : public engine::Component {
public:
    int32_t difficulty = 0;
    int32_t enemiesCount = 8;
    int32_t incomeCF = 1;
    bool always = false;  // false: only when no race card's prize is waiting

    void awake() override;
};
