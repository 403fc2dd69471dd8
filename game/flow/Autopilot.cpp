#include "game/flow/Autopilot.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/events/Player.h"
#include "game/flow/CarSpawner.h"
#include "vehicle/RaceDriver.h"
#include "vehicle/RacePath.h"

void Autopilot::awake() {
    gameObject().dontDestroyOnLoad();
}

void Autopilot::update() {
    if (!CarSpawner::Instance || !CarSpawner::Instance->playerCar) return;
    engine::GameObject* car = CarSpawner::Instance->playerCar.get();
    if (car->getComponent<vehicle::RaceDriver>()) return;
    auto* path = gameObject().world().findObjectOfType<vehicle::RacePath>();
    if (!path) return;
    auto* driver = car->addComponent<vehicle::RaceDriver>();
    driver->enemyLevel = level;
    driver->setPath(path);
    if (auto* player = car->getComponent<Player>()) driver->respawn = [player] { player->Teleport(); };
    engine::Log::message("Autopilot drives " + car->name());
}
