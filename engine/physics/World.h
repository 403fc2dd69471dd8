#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/Math.h"
#include "engine/physics/Desc.h"
#include "engine/physics/Events.h"
#include "engine/physics/Ids.h"

namespace engine::phys {

struct WorldState;

// A rigid-body world on Bullet. Everything is addressed by handles; a call with a stale or null
// handle logs an error and does nothing (getters return a default value). Single-threaded.
//
// Poses are those of the body's own frame, in which shapes and the centre of mass are placed;
// velocities are those of the centre of mass. step() advances exactly one step of dt; the caller
// owns the fixed-step accumulator. Events of a step stay readable until the next step starts.
class World {
public:
    explicit World(Vec3 gravity = {0, -9.81f, 0});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Vec3 gravity() const;
    void setGravity(Vec3 g);  // wakes every sleeping body
    void step(float dt);
    const std::vector<ContactEvent>& events() const;

    // Bodies. Destroying a body destroys its shapes and joints; event handles then go stale.
    BodyId createBody(const BodyDesc& desc = {});
    void destroyBody(BodyId id);
    bool isValid(BodyId id) const;
    size_t bodyCount() const;

    BodyType bodyType(BodyId id) const;
    void setBodyType(BodyId id, BodyType type);
    void setKinematic(BodyId id, bool kinematic);  // between Dynamic and Kinematic
    bool isKinematic(BodyId id) const;

    Pose pose(BodyId id) const;
    void setPose(BodyId id, Vec3 position, Quat rotation);  // teleport: keeps velocity, no sweeping
    void setPosition(BodyId id, Vec3 position);
    void setRotation(BodyId id, Quat rotation);
    // Between the pose before and after the last step (alpha 0..1), for bodies with `interpolate`.
    Pose interpolatedPose(BodyId id, float alpha) const;
    void setInterpolate(BodyId id, bool on);
    Vec3 worldCenterOfMass(BodyId id) const;

    // Kinematic bodies reach the target during the next step and push dynamic bodies on the way.
    // Other bodies are teleported at once.
    void movePosition(BodyId id, Vec3 position);
    void moveRotation(BodyId id, Quat rotation);

    Vec3 velocity(BodyId id) const;
    void setVelocity(BodyId id, Vec3 v);
    Vec3 angularVelocity(BodyId id) const;  // rad/s, world frame
    void setAngularVelocity(BodyId id, Vec3 w);

    // Forces act on dynamic bodies only and wake them.
    void addForce(BodyId id, Vec3 force, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(BodyId id, Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    void addTorque(BodyId id, Vec3 torque, ForceMode mode = ForceMode::Force);
    // Pushes away from `center` (lowered by upwardsModifier for the direction), applied at the
    // centre of mass, scaled by 1 - distance / radius; no effect beyond radius.
    void addExplosionForce(BodyId id, float force, Vec3 center, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    float mass(BodyId id) const;
    void setMass(BodyId id, float mass);
    float drag(BodyId id) const;
    void setDrag(BodyId id, float drag);
    float angularDrag(BodyId id) const;
    void setAngularDrag(BodyId id, float drag);
    bool useGravity(BodyId id) const;
    void setUseGravity(BodyId id, bool on);
    uint64_t userData(BodyId id) const;

    void sleep(BodyId id);
    void wake(BodyId id);
    bool isSleeping(BodyId id) const;

    // Shapes. Any change of a solid shape rebuilds the body's compound and mass properties.
    ShapeId addShape(BodyId body, const ShapeDesc& desc);
    void removeShape(ShapeId id);
    bool isValid(ShapeId id) const;
    size_t shapeCount() const;
    std::vector<ShapeId> shapes(BodyId body) const;
    BodyId shapeBody(ShapeId id) const;
    uint64_t shapeUserData(ShapeId id) const;
    bool shapeEnabled(ShapeId id) const;
    bool shapeIsTrigger(ShapeId id) const;
    void setShapeEnabled(ShapeId id, bool enabled);
    void setShapeTrigger(ShapeId id, bool trigger);
    void setShapeLocalPose(ShapeId id, Vec3 position, Quat rotation);
    void setShapeGeometry(ShapeId id, const ShapeGeometry& geometry);
    void setShapeMaterial(ShapeId id, float friction, float restitution);

    // Queries. `direction` need not be normalised; hits are on enabled shapes only.
    std::optional<RayHit> raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                  const RayOptions& options = {}) const;
    // The closest hit of each of several short rays in one broadphase query over their joint bounds
    // (a car's wheels): `out[i]` is what raycast(rays[i]...) would give.
    struct Ray {
        Vec3 origin{0};
        Vec3 direction{0, -1, 0};
        float maxDistance = 0;
    };
    void raycastBatch(const Ray* rays, size_t count, std::optional<RayHit>* out,
                      const RayOptions& options = {}) const;
    std::vector<RayHit> raycastAll(Vec3 origin, Vec3 direction, float maxDistance,
                                   const RayOptions& options = {}) const;  // nearest first
    // The first solid shape (or trigger, when asked) that a sphere of `radius` meets when swept from
    // `origin` along `direction`: `distance` is how far its centre got, `point` the contact point.
    // Shapes the sphere already overlaps at `origin` are not reported (the sweep starts inside them).
    std::optional<RayHit> sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                     const RayOptions& options = {}) const;
    // Shapes whose geometry overlaps the sphere (not merely its bounding box), in handle order.
    std::vector<ShapeId> overlapSphere(Vec3 center, float radius, bool hitTriggers = false) const;

    JointId createJoint(const JointDesc& desc);
    void destroyJoint(JointId id);
    bool isValid(JointId id) const;

    // Characters own a kinematic body (characterBody) that other bodies collide with and that
    // triggers report; it cannot be destroyed on its own.
    CharacterId createCharacter(const CharacterDesc& desc);
    void destroyCharacter(CharacterId id);
    bool isValid(CharacterId id) const;
    // Collide-and-slide against solid shapes; the caller adds gravity into the displacement.
    CharacterMoveFlags move(CharacterId id, Vec3 displacement);
    Vec3 characterPosition(CharacterId id) const;
    void setCharacterPosition(CharacterId id, Vec3 position);
    BodyId characterBody(CharacterId id) const;

private:
    std::unique_ptr<WorldState> s_;
};

}  // namespace engine::phys
