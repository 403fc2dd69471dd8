#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class AudioSource;
class Rigidbody;
}  // namespace engine
namespace vehicle {
class PursuitDriver;
}

class PoliceDetecter;

// A city police car. Idle (driver off, light bar dark, siren silent) until a car hits it; then it chases
// that car with the pursuit driver, bar flashing and siren on, until the car is more than 150 m away,
// and goes idle where it stands, ready for the next collision. With `alwayRunPlayer` it chases the
// player's car from the start and never gives up.
class PoliceController : public engine::Component {
public:
    engine::Ref<vehicle::PursuitDriver> control;    // on this object, found at start
    engine::Ref<engine::AudioSource> policeSource;  // the siren on this object, found at start
    engine::Ref<engine::GameObject> targetObject;
    bool hasTarget = false;
    bool alwayRunPlayer = false;

    static constexpr float kGiveUpDistance = 150.f;
    // The mixer knows no distance: the siren fades out towards this far from the camera.
    static constexpr float kSirenReach = 180.f;
    float sirenVolume = 0.6f;

    void SwitchOnLights(engine::Rigidbody* target);
    void SwitchOffLights();

    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onCollisionEnter(const engine::Collision& collision) override;

private:
    PoliceDetecter* lightBar() const;
};
