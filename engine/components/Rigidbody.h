#pragma once
#include <cstdint>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/physics/Ids.h"

namespace engine {

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class Collider;

// A dynamic or kinematic body. Colliders on this object and on children without a body of their own
// make up its shape. Physics writes the body's pose to the transform after each step; game code that
// moves the transform teleports the body before the next one.
class Rigidbody : public Component {
public:
    float mass() const { return mass_; }
    void setMass(float m);
    float drag() const { return drag_; }
    void setDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float d);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool g);
    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool k);
    // Drawn between its last two physics poses (by how far the frame is into the next step), so it
    // moves smoothly when frames and physics steps do not line up. Set before the body wakes.
    bool interpolate = false;
    // The pose to draw: interpolated when `interpolate` is on (a kinematic body between the poses its
    // moves reached in the last two steps), else the body's pose.
    void renderPose(Vec3& position, Quat& rotation) const;
    Vec3 centerOfMass() const { return centerOfMass_; }
    void setCenterOfMass(Vec3 local);

    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;
    void setAngularVelocity(Vec3 w);
    Vec3 pointVelocity(Vec3 worldPoint) const;

    // The body's own pose; setting it teleports the body (the transform follows after the next step).
    Vec3 position() const;
    Quat rotation() const;
    void setPosition(Vec3 p);
    void setRotation(Quat q);
    // Kinematic bodies: move there during the next step, pushing what is in the way.
    void movePosition(Vec3 p);
    void moveRotation(Quat q);

    void addForce(Vec3 f, ForceMode mode = ForceMode::Force);
    void addRelativeForce(Vec3 localF, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(Vec3 f, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 t, ForceMode mode = ForceMode::Force);
    void addExplosionForce(float force, Vec3 center, float radius, float upwardsModifier = 0.f,
                           ForceMode mode = ForceMode::Force);
    void wakeUp();
    bool isSleeping() const;

    // Engine side.
    phys::BodyId bodyHandle() const { return handle_; }
    phys::BodyId ensureBody();
    void syncFromTransform();
    void syncToTransform();

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    float mass_ = 1.f, drag_ = 0.f, angularDrag_ = 0.05f;
    bool useGravity_ = true, kinematic_ = false;
    Vec3 centerOfMass_{0};
    friend class Collider;
    phys::BodyId handle_;
    uint64_t syncedVersion_ = 0;
    bool frozen_ = false;  // object inactive: kinematic and shapes off until enabled again
};

}  // namespace engine
