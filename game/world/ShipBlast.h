#pragma once
#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"

namespace engine {
class Light;
class MeshRenderer;
class ParticleSystem;
}  // namespace engine
class SpaceShipFlight;

// One blast over a wreck: a fireball and a flash of light, a burst of fire, smoke and falling sparks
// from the scene's particle systems, and a few torn-off hull plates flung out that dissolve after a
// while. The blast removes itself once its smoke has cleared.
class ShipBlast : public engine::Component {
public:
    engine::Ref<engine::ParticleSystem> fire, smoke, sparks;
    engine::Ref<engine::Light> flash;
    engine::Ref<engine::MeshRenderer> fireball;
    int fireCount = 40, smokeCount = 26, sparkCount = 48;
    int plates = 3;
    float fireballSize = 9.f;  // metres across at its largest
    float flashTime = 0.9f;    // seconds
    float lifetime = 6.f;

    float age() const { return age_; }

    void start() override;
    void update() override;

private:
    void throwPlates();
    float age_ = 0.f;
    float flashIntensity_ = 0.f;
};

// The template `ShipCollision` sets off over a wreck.
engine::Prefab makeShipExplosionPrefab();

// Dark smoke that rises from a ship whose flight control is off, so a wreck can be found from afar.
class WreckSmoke : public engine::Component {
public:
    engine::Ref<SpaceShipFlight> flight;
    engine::Ref<engine::ParticleSystem> smoke;
    float rate = 14.f;  // puffs per second

    void update() override;

private:
    float debt_ = 0.f;
};
