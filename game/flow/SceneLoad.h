#pragma once
#include "engine/core/Component.h"

// A trigger (or buttons) that leads to the shop, the tuning garage, free tuning or back to the city.
// The trigger opens for the player's car only.
class SceneLoad : public engine::Component {
public:
    bool shop = false;

    void FreeTuning();
    void FreeMap();

    void onTriggerEnter(engine::Collider& other) override;
};
