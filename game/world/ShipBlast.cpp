/*
 * Plays one explosion from its own age: start() emits the particle bursts, remembers the flash's
 * full intensity and throws the plates, then update() fades flash and fireball and finally
 * destroys the object. makeShipExplosionPrefab() builds the child objects and fills in the
 * references ShipBlast works on; an empty reference just skips its effect. The plates have no
 * parent, so they run out their own time through Dissolver and a delayed destroy. WreckSmoke works
 * apart from the blast, emitting its puffs at a steady rate.
 */
#include "game/world/ShipBlast.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/ParticleSystem.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "game/world/Dissolver.h"
#include "game/world/SpaceShipFlight.h"

using engine::Vec3;

namespace {

// Draws points in a box until one lies in the unit ball, dropping those near the centre, whose
// length is too small to divide by. A positive `minUp` is a floor for the result's y, since
// dividing by a length of at most 1 cannot lower it; a negative one is not: (0, -0.3, 0) becomes
// (0, -1, 0). `minUp` must stay below 1 for the loop to end.
Vec3 randomDirection(engine::Random& rnd, float minUp) {
    for (;;) {
        const Vec3 v{rnd.range(-1.f, 1.f), rnd.range(minUp, 1.f), rnd.range(-1.f, 1.f)};
        const float l = glm::length(v);
        if (l > 0.1f && l <= 1.f) return v / l;
    }
}

const std::shared_ptr<const engine::Mesh>& unitSphere() {
    static const auto mesh = std::make_shared<const engine::Mesh>(engine::MeshGen::sphere(0.5f, 10, 20));
    return mesh;
}

const std::shared_ptr<const engine::Mesh>& plateMesh() {
    static const auto mesh = std::make_shared<const engine::Mesh>(engine::MeshGen::box({1.6f, 0.12f, 1.1f}));
    return mesh;
}

engine::ParticleSystem* addParticles(engine::GameObject& parent, const char* name) {
    auto* go = engine::GameObject::create(name, &parent.transform());
    return go->addComponent<engine::ParticleSystem>();
}

}  // namespace

void ShipBlast::start() {
    engine::Random& rnd = gameObject().world().random();
    const Vec3 at = transform().position();
    if (fire)
        for (int i = 0; i < fireCount; ++i)
            fire->emit(at, randomDirection(rnd, -0.3f) * rnd.range(5.f, 14.f));
    if (smoke)
        for (int i = 0; i < smokeCount; ++i)
            smoke->emit(at + randomDirection(rnd, 0.f) * 2.f,
                        randomDirection(rnd, 0.2f) * rnd.range(2.f, 6.f));
    if (sparks)
        for (int i = 0; i < sparkCount; ++i)
            sparks->emit(at, randomDirection(rnd, 0.25f) * rnd.range(10.f, 26.f));
    // update() overwrites the light's intensity, so it scales from this stored value.
    if (flash) flashIntensity_ = flash->intensity;
    throwPlates();
}

void ShipBlast::throwPlates() {
    engine::World& world = gameObject().world();
    engine::Random& rnd = world.random();
    // One material serves all the plates of a blast; the fades leave it alone, as Dissolver puts a
    // separate clone on each plate.
    auto hull = std::make_shared<engine::Material>("Torn hull");
    hull->setColor({0.32f, 0.33f, 0.36f});
    hull->setFloat("specular", 0.4f);
    for (int i = 0; i < plates; ++i) {
        engine::GameObject* plate = nullptr;
        engine::Rigidbody* rb = nullptr;
        {
            engine::World::BuildScope scope(world);
            plate = engine::GameObject::create("Hull plate");
            plate->transform().setPosition(transform().position() + randomDirection(rnd, 0.3f) * 1.5f);
            plate->transform().setEulerAngles({rnd.range(0.f, 360.f), rnd.range(0.f, 360.f), 0});
            auto* mr = plate->addComponent<engine::MeshRenderer>();
            mr->mesh = plateMesh();
            mr->sharedMaterials = {hull};
            // The same size as plateMesh(), so that the plate collides as it is drawn; change both
            // together.
            plate->addComponent<engine::BoxCollider>()->setSize({1.6f, 0.12f, 1.1f});
            rb = plate->addComponent<engine::Rigidbody>();
            rb->setMass(60.f);
            rb->interpolate = true;
        }
        rb->setVelocity(randomDirection(rnd, 0.5f) * rnd.range(8.f, 16.f));
        rb->setAngularVelocity(randomDirection(rnd, -1.f) * 6.f);
        // They lie about for a while, fade away, and then go.
        plate->addComponent<Dissolver>()->StartDissolve(3.f, 1.5f, 0.f);
        // The fade ends at 3 + 1.5 = 4.5 seconds, so it is over before the plate goes at 5.
        engine::Object::destroy(plate, 5.f);
    }
}

void ShipBlast::update() {
    age_ += engine::Time::deltaTime();
    const float t = std::clamp(age_ / std::max(flashTime, 1e-3f), 0.f, 1.f);
    // The square makes the light drop quickly: at t = 0.5 a quarter is left, so 9 falls to 2.25.
    if (flash) flash->intensity = flashIntensity_ * (1.f - t) * (1.f - t);
    if (fireball) {
        fireball->gameObject().setActive(t < 1.f);
        // The square root makes it swell fast and then slow down: with a size of 9 it is 2.25 at t
        // = 0, 5.625 at t = 0.25 and 9 at the end.
        const float size = fireballSize * (0.25f + 0.75f * std::sqrt(t));
        fireball->transform().setLocalScale(Vec3(size));
        if (auto m = fireball->sharedMaterial()) {
            engine::Color c = m->color();
            c.a = 0.85f * (1.f - t);
            m->setColor(c);
            m->setEmission({1.6f * (1.f - t), 0.7f * (1.f - t), 0.15f * (1.f - t)});
        }
    }
    // The particle systems are children of this object, so `lifetime` has to outlast the smoke,
    // whose puffs live 5 of the default 6 seconds.
    if (age_ >= lifetime) engine::Object::destroy(&gameObject());
}

engine::Prefab makeShipExplosionPrefab() {
    return {"ShipExplosion", [](engine::GameObject& go) {
                auto* blast = go.addComponent<ShipBlast>();
                blast->fire = addParticles(go, "Fire");
                // Room for the whole burst that start() emits at once, 40 by default; the
                // capacities of smoke and sparks also exceed their counts.
                blast->fire->capacity = 64;
                blast->fire->lifetime = 1.1f;
                blast->fire->startSize = 1.6f;
                blast->fire->endSize = 5.5f;
                blast->fire->drag = 2.5f;
                blast->fire->buoyancy = 3.f;
                blast->fire->color = {1.f, 0.55f, 0.12f, 0.95f};
                blast->smoke = addParticles(go, "Smoke");
                blast->smoke->capacity = 48;
                blast->smoke->lifetime = 5.f;
                blast->smoke->startSize = 2.5f;
                blast->smoke->endSize = 11.f;
                blast->smoke->drag = 1.2f;
                blast->smoke->buoyancy = 1.6f;
                blast->smoke->color = {0.13f, 0.12f, 0.12f, 0.8f};
                blast->sparks = addParticles(go, "Sparks");
                blast->sparks->capacity = 64;
                blast->sparks->lifetime = 2.2f;
                blast->sparks->startSize = 0.45f;
                blast->sparks->endSize = 0.2f;
                blast->sparks->drag = 0.4f;
                blast->sparks->buoyancy = -9.81f;  // they fall
                blast->sparks->color = {1.f, 0.75f, 0.3f, 1.f};

                auto* light = engine::GameObject::create("Flash", &go.transform());
                light->transform().setLocalPosition({0, 2, 0});
                blast->flash = light->addComponent<engine::Light>();
                blast->flash->color = {1.f, 0.65f, 0.3f};
                blast->flash->intensity = 9.f;
                blast->flash->range = 45.f;

                auto* ball = engine::GameObject::create("Fireball", &go.transform());
                auto* mr = ball->addComponent<engine::MeshRenderer>();
                mr->mesh = unitSphere();
                // A new material per build, unlike the shared mesh, because update() writes the
                // fading colour into it.
                auto mat = std::make_shared<engine::Material>("Fireball", engine::ShaderKind::Transparent);
                mat->setColor({1.f, 0.6f, 0.2f, 0.85f});
                mat->setEmission({1.6f, 0.7f, 0.15f});
                mr->sharedMaterials = {mat};
                mr->castShadows = false;
                blast->fireball = mr;
            }};
}

void WreckSmoke::update() {
    if (!smoke || !smoke->isActiveAndEnabled() || (flight && flight->enabled())) return;
    // Fractions of a puff carry over between frames: at 14 a second and 60 frames a second each
    // frame adds about 0.233, so the fifth reaches 1.167, emits one puff and leaves 0.167.
    debt_ += rate * engine::Time::deltaTime();
    engine::Random& rnd = gameObject().world().random();
    const Vec3 at = transform().position() + Vec3(0, 1.5f, 0);
    while (debt_ >= 1.f) {
        debt_ -= 1.f;
        smoke->emit(at + Vec3(rnd.range(-3.f, 3.f), 0, rnd.range(-3.f, 3.f)),
                    {rnd.range(-0.5f, 0.5f), rnd.range(2.f, 4.f), rnd.range(-0.5f, 0.5f)});
    }
}
