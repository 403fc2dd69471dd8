#include "vehicle/CarController.h"

#include <algorithm>
#include <cmath>

#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "vehicle/GameController.h"
#include "vehicle/WheelCollider.h"

namespace vehicle {

void CarController::awake() {
    body_ = getComponent<engine::Rigidbody>();
    GameController::get().registerCar(this);
}

void CarController::onDestroy() {
    if (GameController::Instance) GameController::Instance->unregisterCar(this);
}

bool CarController::isPlayerCar() const {
    return GameController::Instance && GameController::Instance->playerCar == this;
}

float CarController::speedKmh() const {
    if (!body_) return 0.f;
    return glm::dot(body_->velocity(), transform().forward()) * 3.6f;
}

void CarController::readPlayerInput() {
    const float v = std::clamp(engine::Input::getAxis("Vertical") + touch.throttle, -1.f, 1.f);
    const float speed = speedKmh();
    // Back means brake while rolling forward, reverse once (nearly) stopped; and the mirror for forward.
    if (v > 0) {
        throttleInput = speed < -2.f ? 0.f : v;
        brakeInput = speed < -2.f ? v : 0.f;
    } else if (v < 0) {
        throttleInput = speed > 2.f ? 0.f : v;
        brakeInput = speed > 2.f ? -v : 0.f;
    } else {
        throttleInput = 0.f;
        brakeInput = 0.f;
    }
    steerInput = std::clamp(engine::Input::getAxis("Horizontal") + touch.steer, -1.f, 1.f);
    handbrakeInput = engine::Input::getKey(engine::Key::Space) || touch.handbrake;
}

void CarController::update() {
    if (canControl && !externalInput && isPlayerCar()) readPlayerInput();
    for (auto& w : wheels) {
        if (!w.collider || !w.model) continue;
        engine::Vec3 p;
        engine::Quat q;
        w.collider->getWorldPose(p, q);
        w.model->setPositionAndRotation(p, q);
    }
}

void CarController::fixedUpdate() {
    if (!body_) return;
    const float dt = engine::Time::fixedDeltaTime();
    float throttle = std::clamp(throttleInput, -1.f, 1.f);
    float brake = std::clamp(brakeInput, 0.f, 1.f);
    float steerTarget = std::clamp(steerInput, -1.f, 1.f);
    bool handbrake = handbrakeInput;
    if (!canControl) {
        throttle = 0.f;
        steerTarget = 0.f;
        brake = 1.f;  // held in place (a race countdown)
        handbrake = false;
    }
    const float step = steerSpeed * dt;
    steer_ += std::clamp(steerTarget - steer_, -step, step);

    const float speed = speedKmh();
    // Standing with no pedal pressed: hold the car like a parked one instead of letting it creep.
    if (std::abs(throttle) < 0.05f && brake < 0.3f && std::abs(speed) < 3.f) brake = 0.3f;
    if ((throttle > 0 && speed > topSpeedKmh) || (throttle < 0 && -speed > reverseSpeedKmh)) throttle = 0.f;
    // Less steering lock at speed keeps the car drivable with a keyboard.
    const float speedFactor = std::clamp(std::abs(speed) / std::max(1.f, topSpeedKmh), 0.f, 1.f);
    const float steerAngle = steer_ * maxSteerAngle * (1.f - 0.65f * speedFactor);

    int driven = 0;
    for (const auto& w : wheels)
        if (w.collider && w.drive) ++driven;
    for (auto& w : wheels) {
        if (!w.collider) continue;
        w.collider->motorTorque =
            w.drive && driven ? throttle * maxMotorTorque / static_cast<float>(driven) : 0.f;
        w.collider->steerAngle = w.steer ? steerAngle : 0.f;
        float b = brake * maxBrakeTorque;
        if (handbrake && w.handbrake) b = std::max(b, handbrakeTorque);
        w.collider->brakeTorque = b;
    }
    const engine::Vec3 v = body_->velocity();
    body_->addForce(-transform().up() * downforce * glm::dot(v, v));
}

}  // namespace vehicle
