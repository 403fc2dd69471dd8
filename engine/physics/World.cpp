/*
 * Checks calls on bodies and carries them out on the shared WorldState, which holds the body
 * records and the Bullet world. A call resolves its handle first; if that fails, a setter does
 * nothing and a getter returns a neutral value. Settings such as mass, drag and type are stored in
 * the body's record and then pushed to Bullet, so the two must be changed together. Changes that
 * should set a resting body in motion also wake it, because Bullet does not integrate sleeping
 * bodies.
 */
#include "engine/physics/World.h"

#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/WorldState.h"

namespace engine::phys {
namespace {

// Bullet scales velocity by (1 - damping)^dt, so this value makes the decay exactly exp(-perSecond
// * dt). Drag 2 gives a damping of 0.865; after 0.5 s the factor is 0.135^0.5 = 0.368, which is
// exp(-1).
float dampingFromDrag(float perSecond) {
    return 1.f - std::exp(-perSecond);
}

// A length near zero has no usable direction and would blow up in the division. Other finite
// inputs are rescaled, so (2, 0, 0, 0) becomes (1, 0, 0, 0).
Quat normalizedOr(Quat q, const char* op) {
    float len = glm::length(q);
    if (!isFinite(q) || len < 1e-6f) {
        Log::error(std::string("physics: ") + op + ": rotation is not a valid quaternion, using identity");
        return Quat(1, 0, 0, 0);
    }
    return q / len;
}

// One NaN in Bullet's state spreads to whatever the body touches, so setters return on false
// before changing anything. createBody falls back to a default instead.
bool checkFinite(Vec3 v, const char* op, const char* what) {
    if (isFinite(v)) return true;
    Log::error(std::string("physics: ") + op + ": " + what + " is not finite");
    return false;
}

}  // namespace

World::World(Vec3 gravity) : s_(std::make_unique<WorldState>(gravity)) {}
World::~World() = default;

Vec3 World::gravity() const {
    return s_->gravity;
}

void World::setGravity(Vec3 g) {
    if (!checkFinite(g, "setGravity", "gravity")) return;
    s_->gravity = g;
    s_->world->setGravity(toBt(g));
    // Bullet's own setGravity knows nothing of a body's useGravity setting, so this pass must come
    // after it. Waking matters too: a body asleep on the floor would otherwise ignore a new
    // gravity direction.
    s_->bodies.forEach([&](BodyId, BodyRec& b) {
        s_->applyGravity(b);
        s_->activate(b);
    });
}

const std::vector<ContactEvent>& World::events() const {
    return s_->events;
}

// Bad numbers do not make creation fail: each is logged and replaced by a default, so the caller
// gets a live handle.
BodyId World::createBody(const BodyDesc& desc) {
    BodyRec rec;
    rec.type = desc.type;
    rec.mass = desc.mass;
    if (!isFinite(desc.mass) || desc.mass <= 0) {
        Log::error("physics: createBody: mass must be positive and finite, using 1");
        rec.mass = 1;
    }
    rec.drag = desc.drag;
    rec.angularDrag = desc.angularDrag;
    if (!isFinite(desc.drag) || desc.drag < 0) {
        Log::error("physics: createBody: drag must be non-negative, using 0");
        rec.drag = 0;
    }
    if (!isFinite(desc.angularDrag) || desc.angularDrag < 0) {
        Log::error("physics: createBody: angularDrag must be non-negative, using 0.05");
        rec.angularDrag = 0.05f;
    }
    rec.useGravity = desc.useGravity;
    rec.interpolate = desc.interpolate;
    rec.allowSleep = desc.allowSleep;
    // A centre that is not finite stays unset, as if the caller had given none.
    if (desc.centerOfMass && checkFinite(*desc.centerOfMass, "createBody", "centerOfMass"))
        rec.centerOfMass = desc.centerOfMass;
    rec.userData = desc.userData;
    Vec3 position = checkFinite(desc.position, "createBody", "position") ? desc.position : Vec3(0);
    Quat rotation = normalizedOr(desc.rotation, "createBody");
    // Starting both poses equal keeps interpolatedPose() from blending in from the origin.
    rec.previous = {position, rotation};

    // Bullet keeps only a raw pointer to the compound. Holding it by unique_ptr keeps its address
    // fixed when rec is moved into the slot map.
    rec.compound = std::make_unique<btCompoundShape>(true, 0);
    // Zero mass and inertia are placeholders for construction; the body has no shapes yet to
    // derive them from.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, rec.compound.get(), btVector3(0, 0, 0));
    info.m_startWorldTransform = toBt(position, rotation);
    rec.rb = std::make_unique<btRigidBody>(info);
    rec.rb->setDamping(dampingFromDrag(rec.drag), dampingFromDrag(rec.angularDrag));

    BodyId id = s_->bodies.emplace(std::move(rec));
    // This reference points into the slot map's vector, so it must not be kept across another
    // emplace, which may move the records.
    BodyRec& b = *s_->bodies.get(id);
    b.rb->setUserPointer(s_.get());
    b.rb->setUserIndex(kKindBody);
    // The slot index leads from a Bullet object back to its record. It is known only after
    // emplace, so these tags cannot be set earlier.
    b.rb->setUserIndex2(int(id.index));
    s_->rebuildBody(b);
    return id;
}

// Takes the body apart from the outside in: joints, trigger objects, the rigid body, then the
// records. Bullet's world holds raw pointers, so objects must leave it before the records that own
// them are freed.
void World::destroyBody(BodyId id) {
    BodyRec* b = s_->body(id, "destroyBody");
    if (!b) return;
    if (b->character) {
        Log::error("physics: destroyBody: the body belongs to a character; destroy the character");
        return;
    }
    // A copy, so the loop stays valid if removeJoint edits the body's own list.
    std::vector<JointId> joints = b->joints;
    for (JointId j : joints) s_->removeJoint(j);
    for (ShapeId sid : b->shapes) {
        if (ShapeRec* s = s_->shapes.get(sid); s && s->triggerObject)
            s_->world->removeCollisionObject(s->triggerObject.get());
    }
    if (b->rb->isInWorld()) s_->world->removeRigidBody(b->rb.get());
    // The list is moved out because erase destroys the record holding it. Shapes go last, so they
    // outlive the compound that points at them.
    std::vector<ShapeId> shapes = std::move(b->shapes);
    s_->bodies.erase(id);
    for (ShapeId sid : shapes) s_->shapes.erase(sid);
}

bool World::isValid(BodyId id) const {
    return s_->bodies.get(id) != nullptr;
}
size_t World::bodyCount() const {
    return s_->bodies.size();
}

BodyType World::bodyType(BodyId id) const {
    const BodyRec* b = s_->body(id, "bodyType");
    return b ? b->type : BodyType::Static;
}

void World::setBodyType(BodyId id, BodyType type) {
    BodyRec* b = s_->body(id, "setBodyType");
    if (!b || b->type == type) return;
    if (b->character) {
        Log::error("physics: setBodyType: a character's body stays kinematic");
        return;
    }
    // Must be read before the type is overwritten, as the test below compares the old and new
    // state.
    const bool wasStatic = b->type == BodyType::Static;
    b->type = type;
    // Drops targets left from a kinematic phase, so they cannot pull the body later.
    b->targetPosition.reset();
    b->targetRotation.reset();
    // Large boxes are meshes only on static bodies; rebuild them when that changes.
    // The old Bullet shapes may still be compound children; free them only after the rebuild.
    std::vector<std::unique_ptr<btCollisionShape>> old;
    // True only when the change crosses the static boundary: Static to Dynamic rebuilds boxes,
    // Dynamic to Kinematic does not.
    if (wasStatic != (type == BodyType::Static)) {
        for (ShapeId sid : b->shapes) {
            ShapeRec* s = s_->shapes.get(sid);
            if (!s || s->geometry.kind != ShapeKind::Box) continue;
            old.push_back(std::move(s->bt));
            s->bt = buildShape(s->geometry, type == BodyType::Static);
            // A new Bullet shape starts without a slot index, so the link back to its record is
            // set again.
            s->bt->setUserIndex(int(sid.index));
            s_->syncTriggerObject(sid, *s);
        }
    }
    s_->rebuildBody(*b);
}

void World::setKinematic(BodyId id, bool kinematic) {
    BodyRec* b = s_->body(id, "setKinematic");
    if (!b) return;
    if (b->type == BodyType::Static) {
        Log::error("physics: setKinematic: a static body has no kinematic flag; use setBodyType");
        return;
    }
    setBodyType(id, kinematic ? BodyType::Kinematic : BodyType::Dynamic);
}

bool World::isKinematic(BodyId id) const {
    const BodyRec* b = s_->body(id, "isKinematic");
    return b && b->type == BodyType::Kinematic;
}

Pose World::pose(BodyId id) const {
    const BodyRec* b = s_->body(id, "pose");
    if (!b) return {};
    btTransform t = s_->bodyTransform(*b);
    return {toVec3(t.getOrigin()), toQuat(t.getRotation())};
}

// Teleports the body. A bad position rejects the whole call, while a bad rotation turns into
// identity and the move still happens.
void World::setPose(BodyId id, Vec3 position, Quat rotation) {
    BodyRec* b = s_->body(id, "setPose");
    if (!b || !checkFinite(position, "setPose", "position")) return;
    s_->setBodyTransform(*b, toBt(position, normalizedOr(rotation, "setPose")));
    s_->activate(*b);
}

void World::setPosition(BodyId id, Vec3 position) {
    // Checking here reports a stale handle under this method's name and stops before pose() could
    // supply a default rotation.
    if (!s_->body(id, "setPosition")) return;
    setPose(id, position, pose(id).rotation);
}

void World::setRotation(BodyId id, Quat rotation) {
    if (!s_->body(id, "setRotation")) return;
    setPose(id, pose(id).position, rotation);
}

Pose World::interpolatedPose(BodyId id, float alpha) const {
    const BodyRec* b = s_->body(id, "interpolatedPose");
    if (!b) return {};
    Pose now = pose(id);
    if (!b->interpolate) return now;
    // Alpha 0 is the previous pose and 1 the current one; a value that is not finite counts as 1.
    // With x going from 2 to 6, alpha 0.25 gives 3.
    float t = isFinite(alpha) ? glm::clamp(alpha, 0.f, 1.f) : 1.f;
    return {glm::mix(b->previous.position, now.position, t),
            glm::slerp(b->previous.rotation, now.rotation, t)};
}

void World::setInterpolate(BodyId id, bool on) {
    BodyRec* b = s_->body(id, "setInterpolate");
    if (!b) return;
    b->interpolate = on;
    // The stored pose may be old, so blending restarts from where the body is now.
    b->previous = pose(id);
}

// Reads Bullet's transform directly, because its origin is the centre of mass; pose() gives the
// body's own origin instead.
Vec3 World::worldCenterOfMass(BodyId id) const {
    const BodyRec* b = s_->body(id, "worldCenterOfMass");
    return b ? toVec3(b->rb->getCenterOfMassPosition()) : Vec3(0);
}

// For a kinematic body this only records a target: pose() is unchanged on return, and a later call
// replaces a target still pending. Other types are teleported at once.
void World::movePosition(BodyId id, Vec3 position) {
    BodyRec* b = s_->body(id, "movePosition");
    if (!b || !checkFinite(position, "movePosition", "position")) return;
    if (b->type != BodyType::Kinematic) {
        setPosition(id, position);
        return;
    }
    b->targetPosition = position;
}

void World::moveRotation(BodyId id, Quat rotation) {
    BodyRec* b = s_->body(id, "moveRotation");
    if (!b) return;
    Quat q = normalizedOr(rotation, "moveRotation");
    if (b->type != BodyType::Kinematic) {
        setRotation(id, q);
        return;
    }
    // Kept apart from the position target, so either can be set alone.
    b->targetRotation = q;
}

Vec3 World::velocity(BodyId id) const {
    const BodyRec* b = s_->body(id, "velocity");
    return b ? toVec3(b->rb->getLinearVelocity()) : Vec3(0);
}

void World::setVelocity(BodyId id, Vec3 v) {
    BodyRec* b = s_->body(id, "setVelocity");
    // The order of tests matters: a body that is not dynamic is skipped quietly, before the value
    // is checked and an error logged.
    if (!b || !b->dynamic() || !checkFinite(v, "setVelocity", "velocity")) return;
    b->rb->setLinearVelocity(toBt(v));
    s_->activate(*b);
}

Vec3 World::angularVelocity(BodyId id) const {
    const BodyRec* b = s_->body(id, "angularVelocity");
    return b ? toVec3(b->rb->getAngularVelocity()) : Vec3(0);
}

void World::setAngularVelocity(BodyId id, Vec3 w) {
    BodyRec* b = s_->body(id, "setAngularVelocity");
    if (!b || !b->dynamic() || !checkFinite(w, "setAngularVelocity", "angular velocity")) return;
    b->rb->setAngularVelocity(toBt(w));
    s_->activate(*b);
}

// Acts through the centre of mass, so it adds no spin. Force modes accumulate in Bullet until the
// step, while impulse modes change the velocity at once.
void World::addForce(BodyId id, Vec3 force, ForceMode mode) {
    BodyRec* b = s_->body(id, "addForce");
    if (!b || !b->dynamic() || !checkFinite(force, "addForce", "force")) return;
    btRigidBody& rb = *b->rb;
    btVector3 f = toBt(force);
    switch (mode) {
        case ForceMode::Force:
            rb.applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            // Multiplying by mass cancels Bullet's division by it: 3 m/s^2 on 4 kg becomes 12 N,
            // which yields 3 m/s^2 again.
            rb.applyCentralForce(f * b->mass);
            break;
        case ForceMode::Impulse:
            rb.applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            rb.applyCentralImpulse(f * b->mass);
            break;
    }
    s_->activate(*b);
}

void World::addForceAtPosition(BodyId id, Vec3 force, Vec3 worldPoint, ForceMode mode) {
    BodyRec* b = s_->body(id, "addForceAtPosition");
    if (!b || !b->dynamic() || !checkFinite(force, "addForceAtPosition", "force") ||
        !checkFinite(worldPoint, "addForceAtPosition", "point"))
        return;
    btRigidBody& rb = *b->rb;
    btVector3 f = toBt(force);
    // Bullet wants the point relative to the centre of mass, in world axes. A force (0, 10, 0) at
    // arm (2, 0, 0) adds a torque of (0, 0, 20).
    btVector3 arm = toBt(worldPoint) - rb.getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force:
            rb.applyForce(f, arm);
            break;
        case ForceMode::Acceleration:
            rb.applyForce(f * b->mass, arm);
            break;
        case ForceMode::Impulse:
            rb.applyImpulse(f, arm);
            break;
        // The mass factor frees the linear change from mass, but the spin still depends on how the
        // mass is spread around the centre.
        case ForceMode::VelocityChange:
            rb.applyImpulse(f * b->mass, arm);
            break;
    }
    s_->activate(*b);
}

void World::addTorque(BodyId id, Vec3 torque, ForceMode mode) {
    BodyRec* b = s_->body(id, "addTorque");
    if (!b || !b->dynamic() || !checkFinite(torque, "addTorque", "torque")) return;
    btRigidBody& rb = *b->rb;
    btVector3 t = toBt(torque);
    // The mass-free modes treat the value as an angular acceleration / velocity change, which the
    // world inertia tensor turns into a torque / angular impulse.
    btMatrix3x3 inertia = rb.getInvInertiaTensorWorld().inverse();
    switch (mode) {
        case ForceMode::Force:
            rb.applyTorque(t);
            break;
        case ForceMode::Acceleration:
            // With a principal moment of 2 along world Y, 3 rad/s^2 about Y becomes a torque of 6
            // N*m.
            rb.applyTorque(inertia * t);
            break;
        case ForceMode::Impulse:
            rb.applyTorqueImpulse(t);
            break;
        case ForceMode::VelocityChange:
            rb.applyTorqueImpulse(inertia * t);
            break;
    }
    s_->activate(*b);
}

// Pushes the centre of mass away from the blast with linear falloff. With force 100, radius 6,
// upwardsModifier 4, the blast at the origin and the body at (3, 0, 0), the distance 3 halves the
// force to 50. The direction is (3, 4, 0) / 5, so (30, 40, 0) is applied.
void World::addExplosionForce(BodyId id, float force, Vec3 center, float radius, float upwardsModifier,
                              ForceMode mode) {
    BodyRec* b = s_->body(id, "addExplosionForce");
    if (!b || !checkFinite(center, "addExplosionForce", "center")) return;
    if (!isFinite(force) || !isFinite(upwardsModifier) || !isFinite(radius) || radius <= 0) {
        Log::error(
            "physics: addExplosionForce: force, radius and upwardsModifier must be finite, radius > 0");
        return;
    }
    if (!b->dynamic()) return;
    Vec3 com = toVec3(b->rb->getCenterOfMassPosition());
    float distance = glm::length(com - center);
    if (distance > radius) return;
    // Lowering the centre only tilts the direction upwards; range and falloff use the real centre.
    Vec3 away = com - (center - Vec3(0, upwardsModifier, 0));
    float len = glm::length(away);
    // A body exactly at the lowered centre has no direction away from it and is pushed straight
    // up.
    Vec3 dir = len > 1e-6f ? away / len : Vec3(0, 1, 0);
    addForce(id, dir * (force * (1.f - distance / radius)), mode);
}

float World::mass(BodyId id) const {
    const BodyRec* b = s_->body(id, "mass");
    return b ? b->mass : 0.f;
}

// A bad value leaves the old mass in place, unlike createBody, which substitutes 1.
void World::setMass(BodyId id, float mass) {
    BodyRec* b = s_->body(id, "setMass");
    if (!b) return;
    if (!isFinite(mass) || mass <= 0) {
        Log::error("physics: setMass: mass must be positive and finite");
        return;
    }
    b->mass = mass;
    s_->applyMass(*b);
    s_->activate(*b);
}

float World::drag(BodyId id) const {
    const BodyRec* b = s_->body(id, "drag");
    return b ? b->drag : 0.f;
}

void World::setDrag(BodyId id, float drag) {
    BodyRec* b = s_->body(id, "setDrag");
    if (!b) return;
    if (!isFinite(drag) || drag < 0) {
        Log::error("physics: setDrag: drag must be non-negative and finite");
        return;
    }
    b->drag = drag;
    // setDamping takes both values at once, so the angular one is passed again from the record.
    // There is no wake, since drag cannot start a resting body moving.
    b->rb->setDamping(dampingFromDrag(b->drag), dampingFromDrag(b->angularDrag));
}

float World::angularDrag(BodyId id) const {
    const BodyRec* b = s_->body(id, "angularDrag");
    return b ? b->angularDrag : 0.f;
}

void World::setAngularDrag(BodyId id, float drag) {
    BodyRec* b = s_->body(id, "setAngularDrag");
    if (!b) return;
    if (!isFinite(drag) || drag < 0) {
        Log::error("physics: setAngularDrag: drag must be non-negative and finite");
        return;
    }
    b->angularDrag = drag;
    b->rb->setDamping(dampingFromDrag(b->drag), dampingFromDrag(b->angularDrag));
}

bool World::useGravity(BodyId id) const {
    const BodyRec* b = s_->body(id, "useGravity");
    return b && b->useGravity;
}

void World::setUseGravity(BodyId id, bool on) {
    BodyRec* b = s_->body(id, "setUseGravity");
    if (!b) return;
    b->useGravity = on;
    s_->applyGravity(*b);
    // A body asleep in mid-air would otherwise keep hanging there after gravity is turned on.
    s_->activate(*b);
}

uint64_t World::userData(BodyId id) const {
    const BodyRec* b = s_->body(id, "userData");
    return b ? b->userData : 0;
}

// Clears the velocities first so that a later wake does not resume the old motion.
void World::sleep(BodyId id) {
    BodyRec* b = s_->body(id, "sleep");
    if (!b || !b->dynamic()) return;
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
    // Forced, because Bullet's setActivationState refuses to leave states such as
    // DISABLE_DEACTIVATION.
    b->rb->forceActivationState(ISLAND_SLEEPING);
}

void World::wake(BodyId id) {
    BodyRec* b = s_->body(id, "wake");
    if (b) s_->activate(*b);
}

// A body that only wants to sleep still counts as awake; static and kinematic bodies and stale
// handles give false.
bool World::isSleeping(BodyId id) const {
    const BodyRec* b = s_->body(id, "isSleeping");
    return b && b->dynamic() && b->rb->getActivationState() == ISLAND_SLEEPING;
}

}  // namespace engine::phys
