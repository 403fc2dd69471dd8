#pragma once
#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class AudioSource;
class GameObject;
class MeshRenderer;
class Transform;
}  // namespace engine

// An explosive object (a barrel, a gas tank, a wrecked car): the first car to bump into it sets it off.
// The mesh vanishes, the sound plays at a random pitch, the effect is spawned, every body within `radius`
// is thrown outwards, and a shock sphere grows from nothing to full size before the object switches off.
// Explosions score nothing themselves; what they throw about may break props.
class Explosion : public engine::Component {
public:
    float radius = 10.f;
    float force = 5000.f;
    engine::Ref<engine::GameObject> spawnPoint;  // where the effect appears; the blast centre when `isCar`
    engine::Prefab FX;
    engine::Ref<engine::GameObject> sphere;  // shock sphere, hidden until the blast
    bool isCar = false;
    engine::Ref<engine::AudioSource> explosionSource;
    bool isExploded = false;
    engine::Ref<engine::MeshRenderer> mesh;

    void Explode();
    void PlayExplosionSource();
    engine::Routine SphereDelay();

    // Whether a contact with `other` sets an explosive off: a car is an object tagged "Car", or one that
    // carries (or whose body carries) the driving package's car controller.
    static bool isCarObject(const engine::GameObject& other);

    void start() override;
    void onCollisionEnter(const engine::Collision& collision) override;
};
