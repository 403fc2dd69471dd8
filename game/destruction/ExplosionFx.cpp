/*
 * Draws one blast in two parts. start() emits three bursts into particle systems that all blasts
 * in the world share, and update() then animates the object's own fireball and flash from their
 * age until `life` is over and the object is destroyed. The shared systems sit on separate objects
 * found by name, so smoke with its 3.5 s life can outlast the blast that emitted it.
 */
#include "game/destruction/ExplosionFx.h"

#include <algorithm>
#include <cmath>

#include "engine/components/Camera.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/ParticleSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"

namespace {

constexpr int kFireParticles = 28;
constexpr int kSmokeParticles = 16;
constexpr int kDebrisParticles = 24;

// How one of the shared pools looks: its particles' life, growth, drag, rise and colour.
struct PoolLook {
    const char* name;
    float lifetime, startSize, endSize, drag, buoyancy;
    engine::Color color;
};
// Values follow the field order of PoolLook: 0.7 s of life, size from 1.2 to 3.5, drag 4, buoyancy
// 3, then the colour.
constexpr PoolLook kFire{"ExplosionFire", 0.7f, 1.2f, 3.5f, 4.f, 3.f, {1.f, 0.55f, 0.12f, 0.9f}};
constexpr PoolLook kSmoke{"ExplosionSmoke", 3.5f, 1.5f, 6.f, 1.5f, 1.2f, {0.18f, 0.17f, 0.16f, 0.6f}};
// Thrown chunks fall.
constexpr PoolLook kDebris{"ExplosionDebris", 1.4f, 0.25f, 0.15f, 0.3f, -9.8f, {0.12f, 0.1f, 0.08f, 1.f}};

// The object's name is the key: the first blast creates and configures the system, later ones find
// it, so the settings below are applied only once.
engine::ParticleSystem* shared(engine::World& world, const PoolLook& look) {
    if (engine::GameObject* go = world.find(look.name))
        if (auto* ps = go->getComponent<engine::ParticleSystem>()) return ps;
    auto* ps = engine::GameObject::create(look.name)->addComponent<engine::ParticleSystem>();
    // Room for about 36 blasts' worth of fire at 28 particles each, 42 of debris or 64 of smoke.
    ps->capacity = 1024;
    ps->lifetime = look.lifetime;
    ps->startSize = look.startSize;
    ps->endSize = look.endSize;
    ps->drag = look.drag;
    ps->buoyancy = look.buoyancy;
    ps->color = look.color;
    return ps;
}

// Picks a random point in a box and accepts it only between radius 0.2 and 1, so the division by
// its length stays well conditioned. `minUp` limits the height before normalising: (0.1, -0.2, 0)
// has length 0.22 and becomes a direction with y of about -0.89. After eight misses it settles for
// straight up.
engine::Vec3 randomDirection(engine::Random& r, float minUp) {
    for (int i = 0; i < 8; ++i) {
        const engine::Vec3 v{r.range(-1.f, 1.f), r.range(minUp, 1.f), r.range(-1.f, 1.f)};
        const float l = glm::length(v);
        if (l > 0.2f && l <= 1.f) return v / l;
    }
    return engine::kUp;
}

}  // namespace

engine::ParticleSystem* ExplosionFx::fire(engine::World& world) {
    return shared(world, kFire);
}

engine::ParticleSystem* ExplosionFx::smoke(engine::World& world) {
    return shared(world, kSmoke);
}

engine::ParticleSystem* ExplosionFx::debris(engine::World& world) {
    return shared(world, kDebris);
}

void ExplosionFx::start() {
    engine::World& world = gameObject().world();
    engine::Random& r = world.random();
    // All three bursts start from this position, read once.
    const engine::Vec3 at = transform().position();
    // A scaled copy (a destroyed prop's bigger puff) throws its particles further too.
    const float size = this->size * std::max(0.1f, transform().localScale().x);
    engine::ParticleSystem* f = fire(world);
    engine::ParticleSystem* s = smoke(world);
    engine::ParticleSystem* d = debris(world);
    for (int i = 0; i < kFireParticles; ++i)
        f->emit(at + randomDirection(r, -0.2f) * (0.5f * size),
                randomDirection(r, 0.f) * (r.range(4.f, 11.f) * size));
    for (int i = 0; i < kSmokeParticles; ++i)
        s->emit(at + randomDirection(r, 0.f) * size, randomDirection(r, 0.2f) * (r.range(1.f, 4.f) * size));
    for (int i = 0; i < kDebrisParticles; ++i)
        d->emit(at + engine::Vec3(0, 0.3f, 0), randomDirection(r, 0.3f) * (r.range(6.f, 16.f) * size));
    // The flash's set intensity must be saved before update() first overwrites it, since each
    // frame's value is computed from this one.
    if (flash) flashIntensity_ = flash->intensity;
    // Gives the fireball its starting size at once. With `life` at 0 this call already asks for
    // the object's destruction.
    update();
}

void ExplosionFx::update() {
    age_ += engine::Time::deltaTime();
    // Progress from 0 to 1. A `life` of 0 or less counts as finished, which avoids dividing by it.
    const float t = life > 0.f ? std::clamp(age_ / life, 0.f, 1.f) : 1.f;
    if (fireball) {
        // Swells fast, then thins out.
        const float grow = size * (0.6f + 3.4f * std::sqrt(t));
        // The square root puts most of the growth early: with `size` 1 the scale is 0.6 at the
        // start, 2.3 after a quarter of the life and 4 at the end.
        fireball->transform().setLocalScale(engine::Vec3(grow));
        if (auto m = fireball->material()) {
            engine::Color c = m->color();
            // Opacity falls with the square and the glow linearly: halfway through, alpha is about
            // 0.21 while the emission is still at half.
            c.a = 0.85f * (1.f - t) * (1.f - t);
            m->setColor(c);
            m->setEmission({1.f * (1.f - t), 0.55f * (1.f - t), 0.15f * (1.f - t), 1.f});
        }
    }
    if (flash) flash->intensity = flashIntensity_ * (1.f - t) * (1.f - t);
    if (t >= 1.f) engine::Object::destroy(&gameObject());
}
