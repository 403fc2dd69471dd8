/*
 * Ties a trigger volume to one race number: the player's car entering has RacesController select
 * that race and show its card, and leaving hides the card. open_ remembers the state between the
 * two.
 */
#include "game/events/RaceStartZone.h"

#include "engine/components/Collider.h"
#include "engine/core/GameObject.h"
#include "game/events/RacesController.h"
#include "game/flow/PauseUI.h"
#include "vehicle/CarController.h"

bool RaceStartZone::isPlayerCar(engine::Collider& other) const {
    // The collider may sit on a child of the car, so the controller is looked up through the
    // parents.
    auto* car = other.gameObject().getComponentInParent<vehicle::CarController>();
    return car && car->isPlayerCar();
}

void RaceStartZone::onTriggerEnter(engine::Collider& other) {
    // A car has several colliders: open once per visit.
    if (open_ || !isPlayerCar(other) || !RacesController::Instance) return;
    open_ = true;
    RacesController::Instance->StartRace(raceNumber);
}

void RaceStartZone::onTriggerExit(engine::Collider& other) {
    if (!open_ || !isPlayerCar(other)) return;
    open_ = false;
    if (PauseUI::Instance) PauseUI::Instance->HideRaceCont();
}
