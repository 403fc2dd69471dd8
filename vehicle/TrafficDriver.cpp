/*
 * Turns a point to steer at and a target speed into steering, throttle and brake for the car on
 * the same object. Waking finds the car and measures its wheelbase; after that, each physics step
 * works from the current aim, target and velocity alone, with no memory of earlier steps.
 */
#include "vehicle/TrafficDriver.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "vehicle/CarController.h"
#include "vehicle/WheelCollider.h"

namespace vehicle {

using engine::Vec3;

// The arc through the car and the point has curvature 2 sin(alpha) / d, and the wheelbase turns
// that into a wheel angle. A point 10 m away at 30 degrees right with a 2.7 m wheelbase gives
// atan(0.27), about 15 degrees.
float TrafficDriver::pursuitAngle(Vec3 local, float wheelbase) {
    local.y = 0;
    const float d = glm::length(local);
    if (d < 0.5f) return 0.f;
    const float alpha = std::atan2(local.x, local.z);
    return std::atan(2.f * wheelbase * std::sin(alpha) / d);
}

void TrafficDriver::awake() {
    car_ = getComponent<CarController>();
    body_ = getComponent<engine::Rigidbody>();
    if (!car_ || !body_) {
        engine::Log::error("TrafficDriver on '" + gameObject().name() +
                           "' needs a CarController and a Rigidbody");
        return;
    }
    float front = 0.f, rear = 0.f;
    int nf = 0, nr = 0;
    for (const auto& w : car_->wheels) {
        if (!w.collider) continue;
        (w.steer ? front : rear) += w.collider->center.z;
        ++(w.steer ? nf : nr);
    }
    // Mean position of the steered wheels minus that of the others; if either group is empty, the
    // default wheelbase stays.
    if (nf && nr) wheelbase_ = std::max(1.f, front / static_cast<float>(nf) - rear / static_cast<float>(nr));
    // Until someone sets an aim, the car steers straight ahead.
    aim = transform().position() + transform().forward() * 10.f;
}

void TrafficDriver::onEnable() {
    if (car_) car_->externalInput = true;
}

void TrafficDriver::onDisable() {
    if (CarController* car = car_.get()) {
        car->externalInput = false;
        car->throttleInput = car->steerInput = 0.f;
        car->brakeInput = 0.f;
    }
}

void TrafficDriver::fixedUpdate() {
    CarController* car = car_.get();
    engine::Rigidbody* body = body_.get();
    if (!car || !body) return;
    car->externalInput = true;
    const float speed = glm::dot(body->velocity(), transform().forward());
    const Vec3 local = transform().inverseTransformDirection(aim - transform().position());
    const float wheel = pursuitAngle(local, wheelbase_);
    const float speedFactor = std::clamp(std::abs(speed) * 3.6f / std::max(1.f, car->topSpeedKmh), 0.f, 1.f);
    // The usable lock shrinks with speed, down to 35% at top speed. At half of it, 30 degrees
    // becomes about 20, so a 10 degree wheel angle needs an input near 0.5.
    const float lock = glm::radians(car->maxSteerAngle) * (1.f - 0.65f * speedFactor);
    car->steerInput = std::clamp(wheel / std::max(lock, 1e-3f), -1.f, 1.f);

    const float err = targetSpeed - speed;
    float throttle = 0.f, brake = 0.f;
    if (targetSpeed < -0.3f) {
        // Backing off, straight: only ever a car length.
        car->steerInput = 0.f;
        // Forward roll is braked off before reverse throttle is applied. From rest with a target
        // of -1 m/s and the default gain, the throttle is -0.55.
        if (speed > 0.3f)
            brake = 0.5f;
        else
            throttle = err < 0.f ? -std::clamp(0.2f + speedGain * -err, 0.f, 0.6f) : 0.f;
    } else if (targetSpeed < 0.3f) {
        brake = speed > 0.5f ? std::clamp(brakeGain * speed + 0.3f, 0.3f, 1.f) : 1.f;
    } else if (err > 0.f) {
        throttle = std::clamp(0.1f + speedGain * err, 0.f, 0.85f);
    } else if (err < -0.4f) {
        // Between 0 and 0.4 m/s too fast the car coasts, which keeps it from flickering between
        // throttle and brake.
        brake = std::clamp(brakeGain * -err, 0.f, 1.f);
    }
    car->throttleInput = throttle;
    car->brakeInput = brake;
    car->handbrakeInput = false;
}

}  // namespace vehicle
