#pragma once
#include <algorithm>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class ParticleSystem;
class Rigidbody;
}  // namespace engine

// Flies a ship's body (gravity off) at `cruiseSpeed`: level at `cruiseHeight` above `target` until the
// glide slope meets it, then down the slope onto `target`; or, with `descend` off, straight along
// `heading` at the cruise height. The body turns into its path and tilts a little with it. While on,
// the engine trail puffs out behind. Switching it off leaves the body to physics.
class SpaceShipFlight : public engine::Component {
public:
    engine::Vec3 target{0};
    engine::Vec3 heading{0, 0, 1};  // used when not descending
    bool descend = true;
    float cruiseSpeed = 42.f;    // m/s
    float cruiseHeight = 150.f;  // m above the target
    float glideSlope = 24.f;     // degrees below the horizon
    float turnRate = 40.f;       // degrees per second towards the path
    engine::Ref<engine::ParticleSystem> trail;
    float trailRate = 70.f;  // puffs per second

    // The height above the target the path wants at a horizontal distance from it.
    float pathHeight(float horizontalDistance) const;
    // About the height above the target the ship flies at that distance: it aims at the path a little
    // ahead of itself, so it runs somewhat below it on the slope.
    float flightHeight(float horizontalDistance) const;

    void start() override;
    void fixedUpdate() override;
    void update() override;
    // The engine cuts out: the hull ploughs into whatever it falls on and soon comes to rest.
    void onDisable() override;

private:
    float lead(float d) const { return std::min(d, cruiseSpeed * 1.5f); }
    engine::Rigidbody* body_ = nullptr;
    engine::Vec3 direction_{0, 0, 1};
    float trailDebt_ = 0.f;
};
