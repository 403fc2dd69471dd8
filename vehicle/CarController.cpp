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

float CarController::slipAngleDegrees() const {
    if (!body_) return 0.f;
    const engine::Vec3 up = transform().up();
    engine::Vec3 v = body_->velocity();
    v -= up * glm::dot(v, up);
    if (glm::dot(v, v) < 0.25f) return 0.f;
    const engine::Vec3 f = transform().forward();
    // Positive when the velocity lies to the car's right (the steer direction of a positive angle).
    return glm::degrees(std::atan2(glm::dot(v, transform().right()), glm::dot(v, f)));
}

float CarController::driftAssist(float dt, bool throwing, bool holding) {
    const float help = std::clamp(steering.driftHelp, 0.f, 1.f);
    const float slip = glm::radians(slipAngleDegrees());
    const float rate = dt > 0 ? (slip - lastSlip_) / dt : 0.f;
    lastSlip_ = slip;
    const float speed = glm::length(body_->velocity());
    int grounded = 0;
    for (const auto& w : wheels)
        if (w.collider && w.collider->isGrounded()) ++grounded;
    // In the air the aid has nothing to push against.
    if (grounded < 2) return 0.f;
    if (help <= 0.f || speed < 4.f || std::abs(slip) < glm::radians(6.f) ||
        std::abs(slip) > glm::radians(120.f))
        return 0.f;
    // Yaw as an angular acceleration about the car's up axis. Yawing toward the velocity (positive about up
    // for a positive slip) lowers the slip, so: damp the slip rate to hold the angle while the driver keeps
    // the slide going, push back beyond the largest angle, and straighten the car once the driver lets go.
    const float limit = glm::radians(std::clamp(steering.maxDriftAngle, 10.f, 80.f));
    float accel = 0.f;
    if (throwing) {
        // The handbrake throws the car into the slide the way it is steered; only the largest angle is
        // guarded.
        accel = -10.f * steer_;
        if (std::abs(slip) > limit) accel += 12.f * (slip - std::copysign(limit, slip)) + 4.f * rate;
    } else if (holding) {
        // Steering into the slide widens the held angle, steering out of it narrows it.
        const float into = -steer_ * (slip > 0 ? 1.f : -1.f);
        const float target = std::clamp(glm::radians(30.f + 15.f * into), glm::radians(15.f), limit);
        accel = 30.f * (slip - std::copysign(target, slip)) + 6.f * rate;
    } else {
        accel = 3.f * slip + 4.f * rate;
    }
    const engine::Vec3 up = transform().up();
    // Inertia about up of a box of the car's footprint: m (w^2 + l^2) / 12 with a typical 1.8 x 4.3 m.
    const float inertia = body_->mass() * (1.8f * 1.8f + 4.3f * 4.3f) / 12.f;
    body_->addTorque(up * (help * inertia * accel));
    // Front wheels point along the velocity, so they keep their grip and steer the slide.
    return throwing ? 0.f : help * glm::degrees(slip);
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
    const float counter = driftAssist(dt, handbrake, throttle > 0.3f);
    const float lock = maxSteerAngle * 1.3f;
    const float steerAngle =
        std::clamp(steer_ * maxSteerAngle * (1.f - 0.65f * speedFactor) + counter, -lock, lock);
    const bool absOn = steering.abs > 0.5f;
    const float traction = std::clamp(steering.tractionControl, 0.f, 1.f);

    int driven = 0;
    for (const auto& w : wheels)
        if (w.collider && w.drive) ++driven;
    for (auto& w : wheels) {
        if (!w.collider) continue;
        w.collider->motorTorque =
            w.drive && driven ? throttle * maxMotorTorque / static_cast<float>(driven) : 0.f;
        w.collider->steerAngle = w.steer ? steerAngle : 0.f;
        float b = brake * maxBrakeTorque;
        const bool handbraked = handbrake && w.handbrake;
        if (handbraked) b = std::max(b, handbrakeTorque);
        w.collider->brakeTorque = b;
        w.collider->abs = absOn && !handbraked;
        w.collider->tractionControl = traction;
    }
    // Downforce comes from the air flowing along the car: it grows with the forward speed only. Taken from
    // the whole velocity it pushed a falling car down harder the faster it fell, a runaway a short step
    // integrates into a blow-up.
    const float forward = glm::dot(body_->velocity(), transform().forward());
    body_->addForce(-transform().up() * downforce * forward * forward);
}

}  // namespace vehicle
