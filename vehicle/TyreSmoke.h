#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class ParticleSystem;
}

namespace vehicle {

// Smoke from the car's sliding tyres: every frame each wheel whose contact patch slides faster than
// `minSkid` puts puffs into the scene's shared "TyreSmoke" particle system (made on first use), more
// the faster it slides.
class TyreSmoke : public engine::Component {
public:
    float minSkid = 3.f;       // m/s of sliding before any smoke
    float puffsPerSkid = 5.f;  // puffs per second per m/s beyond minSkid
    float maxPuffs = 45.f;     // per wheel per second

    void update() override;

private:
    engine::ParticleSystem* smoke();
    engine::Ref<engine::ParticleSystem> smoke_;
    float carry_[8]{};  // fractional puffs owed per wheel
    uint32_t jitter_ = 0x9e3779b9u;
    float random();  // 0..1, this car's own sequence (the shared gameplay random stays untouched)
};

}  // namespace vehicle
