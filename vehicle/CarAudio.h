#pragma once
#include "engine/core/Component.h"

namespace engine {
class AudioSource;
}

namespace vehicle {

class CarController;

// The sound of the player's car: an engine hum whose pitch and loudness follow speed and throttle, a
// tyre squeal while the tyres slide, and a knock on hard impacts. Other cars stay quiet, which keeps the
// mixer's voices for the car the player hears.
class CarAudio : public engine::Component {
public:
    float idlePitch = 0.55f;
    float maxPitch = 2.2f;
    float squealSlip = 0.35f;        // sideways slip above which the tyres squeal
    float impactThreshold = 2500.f;  // N·s of collision impulse for a knock

    void awake() override;
    void update() override;
    void onCollisionEnter(const engine::Collision& c) override;

private:
    CarController* car_ = nullptr;
    engine::AudioSource* engine_ = nullptr;
    engine::AudioSource* squeal_ = nullptr;
    engine::AudioSource* oneShots_ = nullptr;
};

}  // namespace vehicle
