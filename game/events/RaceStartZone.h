#pragma once
#include "engine/core/Component.h"

// A marked place in the city where the player's car opens the card of one race of the race list; driving
// out of it closes the offer again.
class RaceStartZone : public engine::Component {
public:
    int raceNumber = 0;
    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;

private:
    bool isPlayerCar(engine::Collider& other) const;
    bool open_ = false;
};
