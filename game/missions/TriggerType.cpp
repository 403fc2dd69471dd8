/*
 * Turns collider contacts with a zone into one action per visit. onTriggerEnter filters the
 * collider, starts the delay and runs enterAction, which picks the action by type and sets
 * panelOpen_ where exitAction has something to close. onTriggerExit waits until the player's last
 * collider is out before it closes the offer. Panels go through PauseUI, and a missing hub is
 * tolerated on both ways.
 */
#include "game/missions/TriggerType.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/components/Collider.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "game/events/RacesController.h"
#include "game/flow/GlobalTimescaleManager.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/missions/GuideSystem.h"
#include "game/missions/ZoneStats.h"
#include "game/settings/SettingsManager.h"
#include "vehicle/CarController.h"

// A collider may sit on a child object, so the car is looked up through the parents; cars other
// than the player's give null.
vehicle::CarController* TriggerType::playerCarOf(engine::Collider& c) {
    auto* car = c.gameObject().getComponentInParent<vehicle::CarController>();
    return car && car->isPlayerCar() ? car : nullptr;
}

void TriggerType::onTriggerEnter(engine::Collider& other) {
    const bool player = playerCarOf(other) != nullptr;
    // Recorded before the delay check: a collider that enters during the delay must still be
    // matched with its exit.
    if (player) carCollidersIn_.emplace_back(&other);
    if (isDelayed) return;
    if (!isCutscene && !player) {
        engine::Log::message("Not car");
        return;
    }
    // Raised before the action, so the car's other colliders touching the zone next do not run it
    // again.
    isDelayed = true;
    startRoutine(delayRoutine());
    enterAction(other);
    ZoneStats::countOpened();
}

void TriggerType::onTriggerExit(engine::Collider& other) {
    if (!playerCarOf(other)) return;
    // References to destroyed colliders are dropped along with the leaving one. With A and B
    // inside, A's exit leaves B in the list and the offer stays open; B's exit closes it.
    std::erase_if(carCollidersIn_,
                  [&](const engine::Ref<engine::Collider>& c) { return !c || c.get() == &other; });
    if (!carCollidersIn_.empty() || !panelOpen_) return;
    panelOpen_ = false;
    exitAction();
}

engine::Routine TriggerType::delayRoutine() {
    // The delay counts from the accepted entry, not from driving out.
    co_await engine::WaitSeconds{static_cast<double>(delay)};
    isDelayed = false;
}

void TriggerType::enterAction(engine::Collider& other) {
    PauseUI* hub = PauseUI::Instance.get();
    switch (type) {
        case ActionType::Racing:
            if (RacesController::Instance) {
                RacesController::Instance->StartRace(raceSceneID);
                panelOpen_ = true;
            } else {
                engine::Log::error("Race zone " + std::to_string(raceSceneID) +
                                   ": no race list in the scene");
            }
            break;
        case ActionType::Drift:
            saved::DriftScene.set(raceSceneID);
            if (hub) hub->ShowMiniDriftCont();
            panelOpen_ = hub != nullptr;
            break;
        case ActionType::Destruction:
            saved::DestructiveScene.set(raceSceneID);
            if (hub) hub->ShowMiniDestructiveCont();
            panelOpen_ = hub != nullptr;
            break;
        case ActionType::Shop:
            if (hub) hub->ShowShopCont();
            break;
        case ActionType::Tuning:
            if (hub) hub->ShowTuningCont();
            panelOpen_ = hub != nullptr;
            break;
        case ActionType::Cutscene:
            if (hub) hub->ShowFade();
            break;
        case ActionType::Torque:
            kick(other);
            break;
        case ActionType::Guide:
            if (GuideSystem::Instance) GuideSystem::Instance->ShowGuideWindow(raceSceneID);
            break;
    }
}

void TriggerType::exitAction() {
    PauseUI* hub = PauseUI::Instance.get();
    if (!hub) return;
    // An offer the player already closed with its button stays closed: closing it again would reset
    // the time scale under whatever came next.
    const auto open = [](const engine::Ref<engine::UiContainer>& c) { return c && c->isVisible(); };
    switch (type) {
        case ActionType::Racing:
            if (open(hub->raceCont)) hub->HideRaceCont();
            break;
        case ActionType::Drift:
            if (open(hub->miniDriftCont)) hub->HideMiniDriftCont();
            break;
        case ActionType::Destruction:
            if (open(hub->miniDestructiveCont)) hub->HideMiniDestructiveCont();
            break;
        case ActionType::Tuning:
            // Leaving here when the panel is already hidden also skips the time scale and cursor
            // changes below.
            if (!open(hub->tuningCont)) break;
            GlobalTimescaleManager::SetTimeScaleToNormal();
            hub->HideTuningCont();
            if (SettingsManager::Instance) SettingsManager::Instance->UpdateCursor();
            break;
        default:
            break;
    }
}

void TriggerType::kick(engine::Collider& other) {
    auto* rb = other.gameObject().getComponentInParent<engine::Rigidbody>();
    if (!rb) return;
    const engine::Transform& t = rb->transform();
    rb->addForce(2.f * t.up(), engine::ForceMode::VelocityChange);
    // The spin is added to what the body already has, around its own forward axis: force 3 adds 3
    // to that rate, and a negative force rolls it the other way.
    rb->setAngularVelocity(rb->angularVelocity() + static_cast<float>(force) * t.forward());
}
