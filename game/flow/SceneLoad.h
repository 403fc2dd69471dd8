#pragma once
#include "engine/core/Component.h"

// A trigger that the player's car drives into (or buttons) that leads to the shop, the tuning garage,
// free tuning or back to the city.
class SceneLoad : public engine::Component {
public:
    bool shop = false;

    void FreeTuning();
    void FreeMap();

    void onTriggerEnter(engine::Collider& other) override;
};
