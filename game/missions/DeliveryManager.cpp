/*
 * Runs one delivery job as a chain of parking points. InitializeDelivery must come first: it
 * equips the player's car to report contacts, draws the sequence and enables its first point. From
 * then on points call DeliveryPointEnter and DeliveryPointExit, and two routines answer them: one
 * fills the bar and completes the point, the other shows that the car left. Both write to the same
 * bar, so each call stops the opposite routine before starting its own. currentDeliveryID decides
 * which point is listened to.
 */
#include "game/missions/DeliveryManager.h"

#include <algorithm>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/flow/SavedData.h"
#include "game/missions/DeliveryPoint.h"
#include "game/missions/PlayerCarDeliverySetup.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

engine::InstanceSlot<DeliveryManager> DeliveryManager::Instance;

void DeliveryManager::awake() {
    if (!Instance) Instance = this;
}

void DeliveryManager::InitializeDelivery() {
    auto* gc = vehicle::GameController::Instance.get();
    if (gc && gc->playerCar) {
        engine::GameObject& car = gc->playerCar->gameObject();
        if (!car.getComponent<PlayerCarDeliverySetup>()) car.addComponent<PlayerCarDeliverySetup>();
    } else {
        engine::Log::error("Delivery: no player car to equip");
    }
    for (DeliveryPoint* p : gameObject().world().findObjectsOfType<DeliveryPoint>()) {
        deliveryPoints.emplace_back(p);
        p->InitizalizeDeliveryPoint();
        p->gameObject().setActive(false);
    }
    // Draws without replacement from a copy, leaving deliveryPoints whole: with 5 entries and
    // sequenceLength 2, the first draw picks from 5 and the second from the remaining 4. Fewer
    // entries than sequenceLength give a shorter sequence.
    std::vector<engine::Ref<DeliveryPoint>> pool = deliveryPoints;
    for (int i = 0; i < sequenceLength && i < static_cast<int>(deliveryPoints.size()); ++i) {
        const int k = gameObject().world().random().range(0, static_cast<int>(pool.size()));
        deliverySequence.push_back(pool[static_cast<size_t>(k)]);
        pool.erase(pool.begin() + k);
    }
    if (deliverySequence.empty()) {
        // Nothing to drive to: no HUD that could never be finished.
        engine::Log::error("Delivery: no delivery points in the scene");
        return;
    }
    currentDeliveryID = 0;
    SetNextDeliveryPoint(deliverySequence.front().get());
    if (deliveryHUDContainer) deliveryHUDContainer->show();
    deliveryFinished = false;
}

void DeliveryManager::SetNextDeliveryPoint(DeliveryPoint* p) {
    // Counts completed points, so a job of two starts at 0/2 and shows 1/2 while the last is under
    // way.
    if (stepT)
        stepT->text = std::to_string(currentDeliveryID) + "/" + std::to_string(deliverySequence.size());
    if (p) p->EnablePoint();
}

bool DeliveryManager::isCurrent(const DeliveryPoint* p) const {
    if (currentDeliveryID < 0 || currentDeliveryID >= static_cast<int>(deliverySequence.size())) return false;
    return deliverySequence[static_cast<size_t>(currentDeliveryID)].get() == p;
}

// Ignores points other than the current one. A pending leave notice is stopped first, or its
// delayed hide would take the bar away mid-stay; a repeated call while the fill routine runs
// doesn't restart the count.
void DeliveryManager::DeliveryPointEnter(DeliveryPoint* p) {
    if (deliveryFinished || !p || !isCurrent(p)) return;
    playerLeftProcessing.stop();
    playerLeftProcessing = {};
    if (!inPointProcessing.running()) inPointProcessing = startRoutine(InPointProcessing());
}

void DeliveryManager::DeliveryPointExit(DeliveryPoint* p) {
    if (deliveryFinished || !p || !isCurrent(p)) return;
    inPointProcessing.stop();
    inPointProcessing = {};
    if (!playerLeftProcessing.running()) playerLeftProcessing = startRoutine(PlayerLeftNotify());
}

// Measures the stay from a fresh start time, so leaving and coming back begins again at zero. With
// stayInTriggerTime 3, 1.5 s gives progress 0.5 and, with the default colours, a red channel of
// 0.55; zero or less completes at once. It indexes deliverySequence unchecked, relying on the
// isCurrent test made before it starts.
engine::Routine DeliveryManager::InPointProcessing() {
    const double start = engine::Time::time();
    float progress = 0.f;
    if (deliveryProgressContainer) deliveryProgressContainer->show();
    while (progress < 1.f) {
        const float elapsed = static_cast<float>(engine::Time::time() - start);
        progress = stayInTriggerTime > 0.f ? std::clamp(elapsed / stayInTriggerTime, 0.f, 1.f) : 1.f;
        if (fillImage) {
            const auto mix = [progress](float a, float b) { return a + (b - a) * progress; };
            fillImage->color = {mix(badColor.r, goodColor.r), mix(badColor.g, goodColor.g),
                                mix(badColor.b, goodColor.b), mix(badColor.a, goodColor.a)};
            fillImage->fillAmount = progress;
        }
        if (progress >= 1.f) break;
        co_await engine::NextFrame{};
    }
    if (deliveryProgressContainer) deliveryProgressContainer->hide();
    if (DeliveryPoint* p = deliverySequence[static_cast<size_t>(currentDeliveryID)].get())
        p->DisablePoint(GoodMat);
    if (currentDeliveryID == static_cast<int>(deliverySequence.size()) - 1) {
        if (deliveryHUDContainer) deliveryHUDContainer->hide();
        if (deliveryDoneContainer) deliveryDoneContainer->show();
        deliveryFinished = true;
        if (reward > 0) saved::addMoney(reward);
        engine::Log::message("Delivery done: " + std::to_string(reward));
    } else {
        ++currentDeliveryID;
        SetNextDeliveryPoint(deliverySequence[static_cast<size_t>(currentDeliveryID)].get());
    }
    inPointProcessing = {};
}

engine::Routine DeliveryManager::PlayerLeftNotify() {
    if (fillImage) {
        // Keeps a stub of the bar visible in badColor: a fill of 0.1 becomes 0.25, while 0.6
        // stays.
        if (fillImage->fillAmount < 0.25f) fillImage->fillAmount = 0.25f;
        fillImage->color = badColor;
    }
    co_await engine::WaitSeconds{1.0};
    if (deliveryProgressContainer) deliveryProgressContainer->hide();
    playerLeftProcessing = {};
}

engine::Canvas* DeliveryManager::ownCanvas() const {
    return gameObject().getComponentInChildren<engine::Canvas>(true);
}

// Must pair with ShowUI: a second HideUI in between would record the canvas as off, and ShowUI
// would leave it off.
void DeliveryManager::HideUI() {
    engine::Canvas* c = ownCanvas();
    wasVisible = c && c->enabled();
    if (c) c->setEnabled(false);
}

void DeliveryManager::ShowUI() {
    if (engine::Canvas* c = ownCanvas()) c->setEnabled(wasVisible);
}
