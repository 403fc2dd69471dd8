#pragma once
#include "engine/core/Component.h"

// On the player's car: forwards the car's trigger contacts to the parking boxes (CarEnterTrigger) it
// touches; other triggers are ignored.
class PlayerCarDeliverySetup : public engine::Component {
public:
    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;
};
