/*
 * Switches scenes, either when the player's car enters the trigger or when one of the two public
 * methods is called.
 */
#include "game/flow/SceneLoad.h"

#include "engine/components/Collider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "vehicle/CarController.h"

void SceneLoad::onTriggerEnter(engine::Collider& other) {
    // Only the player's car: traffic and opponents drive through without loading anything.
    auto* car = other.gameObject().getComponentInParent<vehicle::CarController>();
    // The collider may sit on a child of the car, so the controller is searched for up the
    // hierarchy; objects without one are ignored.
    if (!car || !car->isPlayerCar()) return;
    engine::SceneManager::loadScene(shop ? "6_Shop" : "7_Tuning");
}

void SceneLoad::FreeTuning() {
    engine::SceneManager::loadScene("5_FreeTuning");
}

void SceneLoad::FreeMap() {
    engine::SceneManager::loadScene("FreeMap");
}
