#include "game/missions/CarEnterTrigger.h"

#include "game/missions/DeliveryPoint.h"
#include "game/missions/TriggerPOI.h"

void CarEnterTrigger::SetupDeliveryTrigger(DeliveryPoint* point) {
    deliveryPoint = point;
}

void CarEnterTrigger::SetupPOITrigger(TriggerPOI* point) {
    triggerPOI = point;
}

void CarEnterTrigger::PlayerEnter() {
    ++playerCollidersIn;
    notifyOwners();
}

void CarEnterTrigger::PlayerExit() {
    // An exit without its enter (the forwarder was added while the car stood inside) must not leave the
    // box counting a negative car forever.
    if (playerCollidersIn > 0) --playerCollidersIn;
    notifyOwners();
}

void CarEnterTrigger::notifyOwners() {
    if (deliveryPoint) deliveryPoint->UpdatePlayerEnter();
    if (triggerPOI) triggerPOI->UpdatePlayerEnter();
}
