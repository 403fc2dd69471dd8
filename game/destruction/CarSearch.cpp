#include "game/destruction/CarSearch.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

vehicle::CarController* findCarController(engine::Transform* tr, int searchId, int maxSearchDepth) {
    // A loop, not the recursion the rule reads as: a deep hierarchy cannot run the stack out.
    while (tr) {
        if (maxSearchDepth < searchId + 1) return nullptr;
        if (auto* car = tr->gameObject().getComponent<vehicle::CarController>()) return car;
        tr = tr->parent();
        searchId = 0;
    }
    return nullptr;
}

bool isPlayerCar(const vehicle::CarController* car) {
    auto* gc = vehicle::GameController::Instance.get();
    return car && gc && gc->playerCar.get() == car;
}
