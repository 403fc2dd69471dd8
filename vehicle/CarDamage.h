#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Statics.h"
#include "engine/ui/Event.h"

namespace engine {
class GameObject;
class Mesh;
class MeshRenderer;
class Transform;
}  // namespace engine

namespace vehicle {

// A car's damage: contacts harder than a threshold cost health, dent the body where they land, scorch
// the paint around the dent and shake the bumper at that end loose. `Restore()` makes the car as new.
// Lives on the car's root (next to its rigid body); the dents are made on this car's own copy of the
// body mesh, so twins of the same design stay whole.
class CarDamage : public engine::Component {
public:
    // One blow, as `onDamage` reports it (after health has been lowered).
    struct Hit {
        float amount = 0;                     // health lost by this blow (> 0)
        engine::Vec3 point{0};                // where it landed, world space
        engine::Vec3 impulse{0};              // N·s on this car, world space (zero for direct damage)
        engine::GameObject* other = nullptr;  // what it hit, valid during the event; null for direct damage
    };

    float maxHealth = 100.f;
    float impulseThreshold = 3000.f;  // N·s; softer contacts (kerbs, nudges) leave no mark
    float damagePerImpulse = 0.004f;  // health per N·s beyond the threshold
    float dentRadius = 0.9f;          // m, reach of one dent over the body
    float maxDent = 0.16f;            // m, the deepest a body point is ever pushed in
    float looseAfter = 25.f;          // health lost at one end before its bumper hangs
    float offAfter = 60.f;            // ... and before it hangs at its worst

    engine::Event<const Hit&> onDamage;
    engine::Event<> onRestored;

    // The player's repair action calls this hook after restoring (the game pings its interstitial ad
    // there); the package only knows that something may want to hear of it.
    static engine::Static<std::function<void()>> onRestoreAction;

    float health() const { return health_; }
    float damage01() const { return maxHealth > 0 ? 1.f - health_ / maxHealth : 0.f; }
    bool isWrecked() const { return health_ <= 0.f; }

    // Damage from a blow that is not a contact (an explosion, a script): `direction` points into the car.
    // Non-finite or non-positive amounts are ignored.
    void ApplyDamage(float amount, engine::Vec3 worldPoint, engine::Vec3 direction,
                     engine::GameObject* other = nullptr);
    // Full health, the original body shape and paint, bumpers back in place; raises `onRestored`.
    void Restore();
    // The repair button: `Restore()`, then the restore-action hook.
    void RestoreCar();

    // Body vertices moved away from their original place (for tests and the tools).
    int dentedVertexCount() const;
    // Tilt of the front (0) or back (1) bumper group, degrees.
    float bumperHang(int end) const { return hang_[end]; }

    void awake() override;
    void onCollisionEnter(const engine::Collision& collision) override;

private:
    void hit(float amount, engine::Vec3 worldPoint, engine::Vec3 direction, engine::Vec3 impulse,
             engine::GameObject* other);
    // Finds the body renderer and the bumper groups the first time they are needed (the model is attached
    // after the component), while they are still as built.
    void bind();
    void ensureOwnMesh();
    void dent(engine::Vec3 localPoint, engine::Vec3 localDir, float amount);
    void loosen(engine::Vec3 localPoint, float amount);

    float health_ = 100.f;
    bool bound_ = false;
    engine::Ref<engine::MeshRenderer> body_;
    std::shared_ptr<const engine::Mesh> original_;
    std::shared_ptr<engine::Mesh> own_;
    engine::Ref<engine::GameObject> bumpers_[2];
    engine::Vec3 bumperRest_[2]{};
    engine::Quat bumperRestRot_[2]{engine::Quat(1, 0, 0, 0), engine::Quat(1, 0, 0, 0)};
    float endDamage_[2]{};
    float hang_[2]{};
    float halfLength_ = 2.f;
    // The two colliders of a car (hull and cabin) report one crash twice: a second report from the same
    // object within a moment only adds what it exceeds the first by.
    engine::GameObject* lastOther_ = nullptr;
    double lastTime_ = -1.0;
    float lastImpulse_ = 0.f;
};

}  // namespace vehicle
