#pragma once
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "engine/physics/Desc.h"
#include "engine/physics/Events.h"
#include "engine/physics/Ids.h"
#include "engine/physics/SlotMap.h"

// Internal state behind engine::phys::World, shared by the World*.cpp files.
namespace engine::phys {

// btCollisionObject::getUserIndex() of our objects; getUserIndex2() is the slot index of the body
// (for bodies) or of the shape (for triggers). Every btCollisionShape we build carries its shape's
// slot index in getUserIndex().
enum ObjectKind : int { kKindBody = 1, kKindTrigger = 2 };

struct ShapeRec {
    BodyId body;
    ShapeGeometry geometry;
    Vec3 localPosition{0};
    Quat localRotation{1, 0, 0, 0};
    bool isTrigger = false;
    bool enabled = true;
    float friction = 0.5f;
    float restitution = 0;
    uint64_t userData = 0;
    std::unique_ptr<btCollisionShape> bt;
    std::unique_ptr<btCollisionObject> triggerObject;  // in the world while an enabled trigger

    bool solid() const { return enabled && !isTrigger; }
};

struct BodyRec {
    BodyType type = BodyType::Dynamic;
    float mass = 1;
    float drag = 0;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool interpolate = false;
    bool allowSleep = true;
    std::optional<Vec3> centerOfMass;
    uint64_t userData = 0;
    std::vector<ShapeId> shapes;    // every shape, in creation order
    std::vector<ShapeId> children;  // the solid shapes, in compound child order
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rb;
    bool direct = false;  // rb uses children[0]'s shape itself, not the compound
    btTransform principal = btTransform::getIdentity();  // centre-of-mass frame in the body frame
    btVector3 unitInertia{0.1f, 0.1f, 0.1f};
    Pose previous;  // before the last step, for interpolation
    btVector3 preStepVelocity{0, 0, 0};
    std::optional<Vec3> targetPosition;
    std::optional<Quat> targetRotation;
    std::vector<JointId> joints;
    CharacterId character;  // the owning character, if any

    bool dynamic() const { return type == BodyType::Dynamic; }
};

struct JointRec {
    BodyId a;
    BodyId b;
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
    std::unique_ptr<btJointFeedback> feedback;
    btVector3 anchorInA{0, 0, 0};  // in A's centre-of-mass frame
    float breakForce = 0;
    float breakTorque = 0;
    // Soft limits: the axis is free and a spring engages beyond [lower, upper] (radians if angular).
    std::array<bool, 6> soft{};
    std::array<btScalar, 6> lower{};
    std::array<btScalar, 6> upper{};
};

struct CharacterRec {
    CharacterDesc desc;
    float cosSlope = 0.7f;
    BodyId body;
    std::unique_ptr<btCapsuleShape> sweepShape;
    bool grounded = false;
};

// A pair of shapes touching after the last step, keyed by packed shape handles.
struct PairRecord {
    uint64_t keyA = 0;
    uint64_t keyB = 0;
    ContactSide a;
    ContactSide b;
};

struct WorldState;

// Bodies pair in the broadphase when one of them is dynamic; a trigger pairs with the bodies it can
// report (not its own; static ones only when the trigger is on a moving body). Trigger pairs are kept
// out of the step's narrow phase: detectTriggers tests them after the step, where the triggers are.
struct PairFilter : btOverlapFilterCallback {
    const WorldState* state = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct WorldState {
    explicit WorldState(Vec3 g);
    ~WorldState();

    PairFilter filter;  // outlives the broadphase that points to it
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::unique_ptr<btRigidBody> fixedBody;  // the "world" side of joints with no body B
    Vec3 gravity{0};

    SlotMap<BodyRec, BodyId> bodies;
    SlotMap<ShapeRec, ShapeId> shapes;
    SlotMap<JointRec, JointId> joints;
    SlotMap<CharacterRec, CharacterId> characters;

    std::vector<ContactEvent> events;
    std::vector<PairRecord> collisions;  // touching solid pairs after the last step, sorted
    std::vector<PairRecord> triggers;    // (trigger, solid) overlaps after the last step, sorted

    // Lookups; a miss logs "physics: <op>: stale or null ... handle".
    BodyRec* body(BodyId id, const char* op);
    ShapeRec* shape(ShapeId id, const char* op);
    JointRec* joint(JointId id, const char* op);
    CharacterRec* character(CharacterId id, const char* op);

    btTransform bodyTransform(const BodyRec& b) const;        // the body frame in the world
    void setBodyTransform(BodyRec& b, const btTransform& t);  // teleport
    void rebuildBody(BodyRec& b);  // compound, mass, flags; re-adds the body to the world
    void applyMass(BodyRec& b);
    void applyFlags(BodyRec& b);
    void applyGravity(BodyRec& b);
    void activate(BodyRec& b);
    void syncTriggerObject(ShapeId id, ShapeRec& s);  // creates/removes/places the trigger object
    void placeTriggers(BodyRec& b);
    ShapeId childShape(const BodyRec& b, int childIndex) const;
    ContactSide side(ShapeId id) const;
    void removeJoint(JointId id);

    void preStep();
    void detectJointBreaks();
    void detectCollisions();
    void detectTriggers();
};

// Bullet names a compound's child by index in ray hits and contact points, except for concave (mesh)
// children, which report a triangle index instead; this finds those by the world point of the hit.
int resolveChild(const btCollisionObject* o, int reported, const btVector3& point);

// Static boxes with a half extent above this become triangle meshes (exact rays and contacts).
inline constexpr float kMeshBoxHalfExtent = 20.f;
std::unique_ptr<btCollisionShape> buildShape(const ShapeGeometry& g, bool staticBody);
bool validGeometry(const ShapeGeometry& g, const char* op);

}  // namespace engine::phys
