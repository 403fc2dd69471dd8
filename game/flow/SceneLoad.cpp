#include "game/flow/SceneLoad.h"

#include "engine/components/Collider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "vehicle/CarController.h"

void SceneLoad::onTriggerEnter(engine::Collider& other) {
    // Any car counts, not only the player's.
    if (!other.gameObject().getComponentInParent<vehicle::CarController>()) return;
    engine::SceneManager::loadScene(shop ? "6_Shop" : "7_Tuning");
}

void SceneLoad::FreeTuning() {
    engine::SceneManager::loadScene("5_FreeTuning");
}

void SceneLoad::FreeMap() {
    engine::SceneManager::loadScene("FreeMap");
}
