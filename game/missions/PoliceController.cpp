/*
 * Switches a police car between idle and chasing. A chase begins at start or from a collision, and
 * SwitchOnLights commits to it only with a body to follow; fixedUpdate watches the distance and
 * ends it through SwitchOffLights. hasTarget and targetObject carry the state between these: the
 * first blocks new collisions during a chase, the second is what the distance is measured to.
 */
#include "game/missions/PoliceController.h"

#include <algorithm>
#include <string>

#include "engine/base/Log.h"
#include "engine/components/AudioSource.h"
#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "game/flow/CarSpawner.h"
#include "game/missions/PoliceDetecter.h"
#include "vehicle/CarController.h"
#include "vehicle/PursuitDriver.h"

PoliceDetecter* PoliceController::lightBar() const {
    return gameObject().getComponentInChildren<PoliceDetecter>(true);
}

void PoliceController::start() {
    control = getComponent<vehicle::PursuitDriver>();
    policeSource = getComponent<engine::AudioSource>();
    if (!control)
        engine::Log::error("PoliceController on '" + gameObject().name() + "' has no pursuit driver");
    if (alwayRunPlayer) {
        // A target already set takes precedence over the spawner's player car.
        if (!targetObject && CarSpawner::Instance) targetObject = CarSpawner::Instance->playerCar.get();
        engine::GameObject* t = targetObject.get();
        SwitchOnLights(t ? t->getComponentInChildren<engine::Rigidbody>() : nullptr);
        return;
    }
    if (control) control->setEnabled(false);
    if (PoliceDetecter* bar = lightBar()) bar->StopLights();
}

void PoliceController::onCollisionEnter(const engine::Collision& collision) {
    if (hasTarget || !collision.collider) return;
    // Only a driven car starts a chase: walls, props and the ground do not.
    auto* car = collision.collider->getComponentInParent<vehicle::CarController>();
    // The car's own colliders are ruled out, or it could chase itself.
    if (!car || &car->gameObject() == &gameObject()) return;
    targetObject = &car->gameObject();
    SwitchOnLights(collision.collider->getComponentInParent<engine::Rigidbody>());
}

void PoliceController::SwitchOnLights(engine::Rigidbody* target) {
    if (!target) {
        engine::Log::error("PoliceController on '" + gameObject().name() +
                           "': the target has no body to chase");
        // onCollisionEnter has already stored the car, so it is cleared again; hasTarget is left
        // as it was, which lets a later collision try anew.
        targetObject = nullptr;
        return;
    }
    if (control) {
        control->setEnabled(true);
        control->setTarget(target);
    }
    if (PoliceDetecter* bar = lightBar()) bar->NewLightning();
    hasTarget = true;
    if (policeSource) policeSource->play();
}

void PoliceController::SwitchOffLights() {
    if (control) control->setEnabled(false);
    if (PoliceDetecter* bar = lightBar()) bar->StopLightning();
    if (policeSource) policeSource->stop();
    targetObject = nullptr;
    hasTarget = false;
}

void PoliceController::update() {
    if (!policeSource || !policeSource->isPlaying()) return;
    float share = 1.f;
    // Without a main camera the siren plays at full sirenVolume.
    if (engine::Camera* cam = engine::Camera::main()) {
        const float d = glm::distance(cam->transform().position(), transform().position());
        share = std::clamp(1.f - d / kSirenReach, 0.f, 1.f);
    }
    // Squaring makes the fade steeper near the car: at 90 m share is 0.5, so 0.6 becomes 0.15, and
    // from 180 m on it is silent.
    policeSource->volume = sirenVolume * share * share;
}

void PoliceController::fixedUpdate() {
    if (alwayRunPlayer) return;
    engine::GameObject* t = targetObject.get();
    if (!t) {
        // The chased car was destroyed: stand down, or the car could never start another chase.
        if (hasTarget) SwitchOffLights();
        return;
    }
    // The limit is exclusive: at exactly 150 m the chase goes on.
    if (glm::distance(transform().position(), t->transform().position()) > kGiveUpDistance) SwitchOffLights();
}
