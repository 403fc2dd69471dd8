#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Light;
class MeshRenderer;
class ParticleSystem;
class World;
}  // namespace engine

// The look of one blast, placed on an explosion's effect template: a fireball that swells and fades, a
// flash of light, and a burst into the scene's shared fire, smoke and debris particles (pooled, so
// twenty blasts at once allocate nothing after the first). Removes its object when it has faded.
class ExplosionFx : public engine::Component {
public:
    float size = 1.f;   // scales the fireball, the flash and the burst
    float life = 0.9f;  // s of game time the fireball and the flash last
    engine::Ref<engine::MeshRenderer> fireball;
    engine::Ref<engine::Light> flash;

    // The scene's shared particle systems (made on first use under one holder object).
    static engine::ParticleSystem* fire(engine::World& world);
    static engine::ParticleSystem* smoke(engine::World& world);
    static engine::ParticleSystem* debris(engine::World& world);

    void start() override;
    void update() override;

private:
    float age_ = 0.f;
    float flashIntensity_ = 0.f;
};
