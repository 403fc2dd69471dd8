/*
 * Turns a car's motion into sound through three child audio sources. awake creates them and has to
 * run first, since update and onCollisionEnter use the stored pointers. update steers the two
 * loops from speed, throttle and wheel slip, or stops them when this is not the active player car.
 * Impacts bypass update and play once from the collision callback.
 */
#include "vehicle/CarAudio.h"

#include <algorithm>
#include <cmath>

#include "engine/components/AudioSource.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "vehicle/CarController.h"
#include "vehicle/WheelCollider.h"

namespace vehicle {

void CarAudio::awake() {
    car_ = getComponent<CarController>();
    auto& audio = gameObject().world().audio();
    auto make = [&](const char* clip, bool loop) {
        auto* child = engine::GameObject::create(std::string("Audio ") + clip, &transform());
        auto* s = child->addComponent<engine::AudioSource>();
        s->clip = audio.clip(clip);
        s->loop = loop;
        return s;
    };
    engine_ = make("engine", true);
    squeal_ = make("squeal", true);
    oneShots_ = make("impact", false);
}

void CarAudio::update() {
    if (!car_) return;
    const bool player = car_->isPlayerCar() && car_->isActiveAndEnabled();
    if (!player) {
        if (engine_->isPlaying()) engine_->stop();
        if (squeal_->isPlaying()) squeal_->stop();
        return;
    }
    const float speed = std::abs(car_->speedKmh());
    const float t = std::clamp(speed / std::max(1.f, car_->topSpeedKmh), 0.f, 1.f);
    const float load = std::clamp(std::abs(car_->throttleInput), 0.f, 1.f);
    // Half the top speed at full throttle gives 0.55 + 1.65 * 0.5 + 0.15 = 1.525 with the default
    // pitches.
    engine_->pitch = idlePitch + (maxPitch - idlePitch) * t + 0.15f * load;
    engine_->volume = 0.25f + 0.35f * t + 0.15f * load;
    if (!engine_->isPlaying()) engine_->play();

    float slip = 0.f;
    // The worst wheel decides; a wheel off the ground adds nothing.
    for (const auto& w : car_->wheels) {
        WheelHit hit;
        if (w.collider && w.collider->getGroundHit(hit)) slip = std::max(slip, std::abs(hit.sidewaysSlip));
    }
    const bool squealing = slip > squealSlip && speed > 15.f;
    // With the default threshold, a slip of 0.55 gives 0.3, and 0.75 reaches the cap.
    squeal_->volume = std::clamp((slip - squealSlip) * 1.5f, 0.f, 0.6f);
    if (squealing && !squeal_->isPlaying()) squeal_->play();
    if (!squealing && squeal_->isPlaying()) squeal_->stop();
}

void CarAudio::onCollisionEnter(const engine::Collision& c) {
    if (!car_ || !car_->isPlayerCar()) return;
    const float impulse = glm::length(c.impulse);
    if (impulse < impactThreshold) return;
    // An impulse right at the threshold gives 0.25, raised to 0.3; four times the threshold is
    // full volume.
    oneShots_->playOneShot(oneShots_->clip, std::clamp(impulse / (impactThreshold * 4.f), 0.3f, 1.f));
}

}  // namespace vehicle
