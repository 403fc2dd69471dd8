/*
 * Turns box contacts and the car's heading into parked or not parked. InitizalizeDeliveryPoint
 * ties the boxes to this point; UpdatePlayerEnter then judges the state, changes the marker's
 * material and tells the DeliveryManager, which answers a finished stay through DisablePoint.
 */
#include "game/missions/DeliveryPoint.h"

#include <algorithm>

#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "game/missions/CarEnterTrigger.h"
#include "game/missions/DeliveryManager.h"
#include "game/missions/ParkingAngle.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

void DeliveryPoint::InitizalizeDeliveryPoint() {
    for (auto& box : carEnters)
        if (box) box->SetupDeliveryTrigger(this);
    if (DeliveryManager::Instance) setMaterial(DeliveryManager::Instance->AwatingMat);
}

void DeliveryPoint::UpdatePlayerEnter() {
    DeliveryManager* manager = DeliveryManager::Instance.get();
    const int occupied = static_cast<int>(std::count_if(
        carEnters.begin(), carEnters.end(), [](const auto& b) { return b && b->IsPlayerInTrigger(); }));
    const auto* gc = vehicle::GameController::Instance.get();
    const vehicle::CarController* car = gc ? gc->playerCar.get() : nullptr;
    const float angle = car ? foldedParkingAngle(transform().forward(), car->transform().forward()) : 0.f;
    // The occupied > 0 test keeps a point without boxes from counting as parked through 0 == 0,
    // and an empty entry in carEnters blocks parking since it counts only in the size. The angle
    // limit is exclusive: at 20, a heading 19.9 degrees off passes and 20 doesn't.
    const bool parked = car && occupied > 0 && occupied == static_cast<int>(carEnters.size()) &&
                        angle < static_cast<float>(accaptableAngle);
    if (parked) {
        if (manager) setMaterial(manager->ProcessingMat);
        if (manager) manager->DeliveryPointEnter(this);
    } else {
        if (manager) setMaterial(manager->OutMat);
        if (manager) manager->DeliveryPointExit(this);
    }
}

void DeliveryPoint::DisablePoint(const std::shared_ptr<engine::Material>& material) {
    setMaterial(material);
    DisablePoint();
}

// Leaves the marker up for a second so its last material can be seen; calling again restarts that
// second.
void DeliveryPoint::DisablePoint() {
    processing.stop();
    processing = startRoutine(DiactivateDelay());
}

engine::Routine DeliveryPoint::DiactivateDelay() {
    co_await engine::WaitSeconds{1.0};
    gameObject().setActive(false);
}

void DeliveryPoint::EnablePoint() {
    gameObject().setActive(true);
}

void DeliveryPoint::setMaterial(const std::shared_ptr<engine::Material>& m) {
    if (MR && m) MR->sharedMaterials = {m};
}
