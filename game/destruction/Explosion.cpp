/*
 * Runs a one-time blast. A collision with a car calls Explode, which does the instant work in one
 * call (sound, effect, push on nearby bodies) and then starts SphereDelay, which grows the shock
 * sphere over the following frames and finally switches the object off. `isExploded` keeps later
 * contacts from repeating the blast while that routine is still running.
 */
#include "game/destruction/Explosion.h"

#include "engine/base/Log.h"
#include "engine/components/AudioSource.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "vehicle/CarController.h"

namespace {
constexpr float kUpwardsModifier = 1.f;
constexpr float kSoundVolume = 0.3f;
constexpr float kGrowthPerSecond = 2.f;  // of the sphere's scale
}  // namespace

void Explosion::start() {
    // Hidden here so that it appears only when Explode switches it on.
    if (sphere) sphere->setActive(false);
}

bool Explosion::isCarObject(const engine::GameObject& other) {
    if (other.tag() == "Car" || other.getComponent<vehicle::CarController>()) return true;
    // The contact may be with a part deep inside the car, so all ancestors are tried: a wheel
    // whose grandparent is tagged "Car" still counts.
    for (const engine::Transform* t = other.transform().parent(); t; t = t->parent())
        if (t->gameObject().tag() == "Car" || t->gameObject().getComponent<vehicle::CarController>())
            return true;
    return false;
}

void Explosion::onCollisionEnter(const engine::Collision& collision) {
    if (collision.gameObject && isCarObject(*collision.gameObject)) Explode();
}

void Explosion::Explode() {
    if (mesh) mesh->setEnabled(false);
    if (isExploded) return;
    engine::Log::message("Explosion: " + gameObject().name());
    PlayExplosionSource();
    const engine::Vec3 here = transform().position();
    const std::vector<engine::Collider*> found = engine::Physics::overlapSphere(here, radius, false);
    // Without a spawn point the effect appears at the object's own position and rotation.
    const engine::Transform* at = spawnPoint ? &spawnPoint->transform() : &transform();
    if (FX) gameObject().world().instantiate(FX, at->position(), at->rotation());
    // Bodies are searched for around the object itself, but with `isCar` and a spawn point the
    // push comes from that point.
    const engine::Vec3 centre = isCar && spawnPoint ? spawnPoint->transform().position() : here;
    for (engine::Collider* c : found) {
        // Colliders with no body, such as static scenery, and kinematic bodies get no push.
        engine::Rigidbody* body = c ? c->attachedRigidbody() : nullptr;
        if (body && !body->isKinematic()) body->addExplosionForce(force, centre, radius, kUpwardsModifier);
    }
    if (sphere) {
        sphere->setActive(true);
        // The sphere becomes a sibling of this object, so from here on its local scale is measured
        // against the shared parent.
        sphere->transform().setParent(transform().parent(), true);
    }
    isExploded = true;
    startRoutine(SphereDelay());
}

void Explosion::PlayExplosionSource() {
    if (!explosionSource) return;
    explosionSource->volume = kSoundVolume;
    explosionSource->pitch = gameObject().world().random().range(2.f, 3.25f);
    explosionSource->play();
}

engine::Routine Explosion::SphereDelay() {
    // The scale grows by 2 per second, so a sphere starting at 0 takes half a second to reach 1.
    // With no sphere the loop is skipped and only the short wait remains.
    while (sphere && sphere->transform().localScale().x < 1.f) {
        const float grow = kGrowthPerSecond * engine::Time::deltaTime();
        sphere->transform().setLocalScale(sphere->transform().localScale() + engine::Vec3(grow));
        co_await engine::NextFrame{};
    }
    co_await engine::WaitSeconds{0.1};
    if (sphere) sphere->setActive(false);
    // Comes last because the routine belongs to this object.
    gameObject().setActive(false);
}
