/*
 * Runs a parking point that has to be held for a while before it counts. UpdatePlayerEnter judges
 * the car's position and angle, stores the verdict in isPlayerInTrigger and starts
 * TriggerProcessing if it is not running. That routine reads the flag every frame, moves waited_
 * up or down, and ends when the time is full or has drained below zero. InitizalizeDeliveryPoint
 * has to run first, since it links the boxes to the point and saves the bar's full scale.
 */
#include "game/missions/TriggerPOI.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/missions/CarEnterTrigger.h"
#include "game/missions/POIScreen.h"
#include "game/missions/ParkingAngle.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

void TriggerPOI::InitizalizeDeliveryPoint() {
    for (auto& box : carEnters)
        if (box) box->SetupPOITrigger(this);
    if (_animationType != AnimationType::Transform || !_indicatorTr) return;
    _indicatorMeshRenderer = _indicatorTr->getComponentInChildren<engine::MeshRenderer>(true);
    // The authored scale is the full bar; TriggerProcessing flattens it to zero height and grows
    // it back to startY.
    const engine::Vec3 s = _indicatorTr->transform().localScale();
    startX = s.x;
    startY = s.y;
    startZ = s.z;
    _indicatorTr->setActive(false);
}

void TriggerPOI::UpdatePlayerEnter() {
    // An empty reference counts as unoccupied but still adds to carEnters.size(), so one empty
    // entry keeps the point from starting.
    const int occupied = static_cast<int>(std::count_if(
        carEnters.begin(), carEnters.end(), [](const auto& b) { return b && b->IsPlayerInTrigger(); }));
    const auto* gc = vehicle::GameController::Instance.get();
    const vehicle::CarController* car = gc ? gc->playerCar.get() : nullptr;
    const float angle = car ? foldedParkingAngle(transform().forward(), car->transform().forward()) : 0.f;
    if (car && angle < static_cast<float>(accaptableAngle) &&
        occupied == static_cast<int>(carEnters.size()) && occupied > 0) {
        if (_animationType == AnimationType::Transform) setBarMaterial(_poiIncrease);
        // A running routine is left alone, so a car that returns while the progress drains goes on
        // from what is left.
        if (!triggerC.running()) triggerC = startRoutine(TriggerProcessing());
        isPlayerInTrigger = true;
    } else {
        if (_animationType == AnimationType::Transform) setBarMaterial(_poiDecrease);
        isPlayerInTrigger = false;
    }
}

engine::Routine TriggerPOI::TriggerProcessing() {
    waited_ = 0.f;
    if (_animationType == AnimationType::UI) POIScreen::ReportProgress(0.f);
    if (_animationType == AnimationType::Transform && _indicatorTr) {
        _indicatorTr->transform().setLocalScale({startX, 0.f, startZ});
        _indicatorTr->setActive(true);
    }
    // By the first step after this wait, UpdatePlayerEnter has set isPlayerInTrigger.
    co_await engine::NextFrame{};
    for (;;) {
        const float d = engine::Time::deltaTime() * WaitSpeed;
        // With WaitDuration 3 and WaitSpeed 1, a car leaving at 2.4 s loses 3 per second and the
        // progress is gone 0.8 s later.
        waited_ += isPlayerInTrigger ? d : -d * WaitDuration;
        const float progress = WaitDuration > 0.f ? waited_ / WaitDuration : 1.f;
        if (_animationType == AnimationType::UI) {
            POIScreen::ReportProgress(
                progress, isPlayerInTrigger ? engine::Color{0, 1, 0, 1} : engine::Color{1, 0, 0, 1});
        } else if (_indicatorTr) {
            // The factor 1.05 fills the bar slightly early: at WaitDuration 3 it is full at about
            // 2.86 s, and the clamp holds it there.
            _indicatorTr->transform().setLocalScale(
                {startX, std::clamp(progress * 1.05f, 0.f, 1.f) * startY, startZ});
        }
        if (waited_ >= WaitDuration) {
            engine::Log::message("Done");
            endDisplay();
            // Raised after the display is gone, so a listener may start the next thing on a clean screen.
            onCollected.invoke();
            co_return;
        }
        if (waited_ < 0.f) {
            engine::Log::message("Player left");
            endDisplay();
            co_return;
        }
        co_await engine::NextFrame{};
    }
}

void TriggerPOI::endDisplay() {
    if (_animationType == AnimationType::UI) POIScreen::CloseScreen();
    if (_animationType == AnimationType::Transform && _indicatorTr) _indicatorTr->setActive(false);
}

void TriggerPOI::setBarMaterial(const std::shared_ptr<engine::Material>& m) {
    if (_indicatorMeshRenderer && m) _indicatorMeshRenderer->sharedMaterials = {m};
}

void TriggerPOI::EnablePoint() {
    gameObject().setActive(true);
}

void TriggerPOI::DisablePoint() {
    // Calling again during the delay starts the full second anew.
    processing.stop();
    processing = startRoutine(diactivateDelay());
}

void TriggerPOI::DisablePoint(const std::shared_ptr<engine::Material>& material) {
    setBarMaterial(material);
    DisablePoint();
}

engine::Routine TriggerPOI::diactivateDelay() {
    co_await engine::WaitSeconds{1.0};
    gameObject().setActive(false);
}
