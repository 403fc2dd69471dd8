/*
 * Keeps live particles packed at the front of a pool that emit fills, simulate ages and thins out,
 * and collect turns into sized, faded frame particles.
 */
#include "engine/components/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/render/RenderFrame.h"

namespace engine {

void ParticleSystem::emit(Vec3 position, Vec3 velocity) {
    // One NaN or infinite component makes the sum non-finite, so a single test covers all three.
    if (capacity == 0 || !std::isfinite(position.x + position.y + position.z)) return;
    if (!std::isfinite(velocity.x + velocity.y + velocity.z)) velocity = Vec3(0);
    if (pool_.size() != capacity) {
        pool_.resize(capacity);
        alive_ = std::min(alive_, capacity);
        next_ = 0;
    }
    Particle p{position, velocity, 0.f};
    if (alive_ < capacity) {
        pool_[alive_++] = p;
    } else {
        pool_[next_] = p;
        next_ = (next_ + 1) % capacity;
    }
}

void ParticleSystem::update() {
    simulate(Time::deltaTime());
}

void ParticleSystem::simulate(float dt) {
    if (dt <= 0.f || !std::isfinite(dt)) return;
    // Exponential decay gives the same slowdown however the time is split: drag 1.2 over 0.5 s
    // keeps exp(-0.6), about 55%.
    const float keep = std::exp(-std::max(0.f, drag) * dt);
    const Vec3 lift{0, buoyancy * dt, 0};
    // Dead particles are swapped with the last live one: order does not matter for soft smoke.
    for (size_t i = 0; i < alive_;) {
        Particle& p = pool_[i];
        p.age += dt;
        if (p.age >= lifetime) {
            // The index stays put, so the particle moved into this slot is aged in the same pass.
            p = pool_[--alive_];
            if (next_ >= alive_) next_ = 0;
            continue;
        }
        p.velocity = p.velocity * keep + lift;
        p.position += p.velocity * dt;
        ++i;
    }
}

void ParticleSystem::collect(RenderFrame& frame) const {
    if (lifetime <= 0.f) return;
    for (size_t i = 0; i < alive_; ++i) {
        const Particle& p = pool_[i];
        // At t = 0.1 the fade-in is complete and the fade-out gives 0.9 * 0.9, so alpha is 81% of
        // color.a.
        const float t = std::clamp(p.age / lifetime, 0.f, 1.f);
        RenderParticle rp;
        rp.position = p.position;
        rp.size = startSize + (endSize - startSize) * t;
        rp.color = color;
        // Fade in over the first tenth, out over the rest.
        rp.color.a = color.a * std::min(1.f, t * 10.f) * (1.f - t) * (1.f - t);
        frame.particles.push_back(rp);
    }
}

}  // namespace engine
