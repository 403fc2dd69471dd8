#pragma once
#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Prefab.h"

// A prop with hit points that anything heavy enough wears down: each collision costs its impulse / 50;
// a hard one (over `damageVFXThreshold`) shows the hit effect, and at zero the prop shatters into its
// destroyed model, worth ⌊`damageVFXThreshold`⌋ × 3 raw chaos points.
class DestructableHealth : public engine::Component {
public:
    float health = 1000.f;
    float damageVFXThreshold = 100.f;
    engine::Prefab DamagePrefab;     // the hit effect, removed after 2 s
    engine::Prefab DestroyedPrefab;  // the destroyed model, left in the scene

    // Impulse (N·s) per point of health.
    static constexpr float kImpulsePerHealth = 50.f;

    void SpawnDamageVFX(engine::Vec3 pos);
    void SpawnDestroyed();
    // One blow of that impulse at `point` (what a collision does; also for tests and scripts).
    void TakeHit(float impulse, engine::Vec3 point);
    bool isDestroyed() const { return destroyed_; }

    void onCollisionEnter(const engine::Collision& collision) override;

private:
    // Contacts of one step arrive together, and destruction waits for the frame's end: a second
    // report after the prop broke must not shatter it again.
    bool destroyed_ = false;
};
