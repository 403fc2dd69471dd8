/*
 * Relays the car's trigger enter and exit events to the CarEnterTrigger on the touched collider's
 * own object, looked up afresh at each contact.
 */
#include "game/missions/PlayerCarDeliverySetup.h"

#include "engine/components/Collider.h"
#include "engine/core/GameObject.h"
#include "game/missions/CarEnterTrigger.h"

void PlayerCarDeliverySetup::onTriggerEnter(engine::Collider& other) {
    if (auto* box = other.gameObject().getComponent<CarEnterTrigger>()) box->PlayerEnter();
}

void PlayerCarDeliverySetup::onTriggerExit(engine::Collider& other) {
    if (auto* box = other.gameObject().getComponent<CarEnterTrigger>()) box->PlayerExit();
}
