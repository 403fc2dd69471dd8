#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class DeliveryPoint;
class TriggerPOI;

// One trigger box of a parking spot. It counts the player car's colliders inside it, as reported by the
// car's PlayerCarDeliverySetup, and tells the spot that owns it on every change.
class CarEnterTrigger : public engine::Component {
public:
    int32_t playerCollidersIn = 0;
    engine::Ref<DeliveryPoint> deliveryPoint;
    engine::Ref<TriggerPOI> triggerPOI;

    void SetupDeliveryTrigger(DeliveryPoint* point);
    void SetupPOITrigger(TriggerPOI* point);
    bool IsPlayerInTrigger() const { return playerCollidersIn > 0; }
    void PlayerEnter();
    void PlayerExit();

private:
    void notifyOwners();
};
