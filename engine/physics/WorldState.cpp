/*
 * Owns the Bullet world and keeps its objects in step with the body, shape and joint records.
 * rebuildBody gathers a body's solid shapes into one rigid body placed at the centre of mass,
 * while an enabled trigger gets a separate collision object that placeTriggers moves along with
 * the body. User pointers and indices stamped on Bullet objects lead the collision callbacks back
 * to the records. bodyTransform and setBodyTransform convert between the body's own frame and
 * Bullet's centre-of-mass frame through the principal transform, which must match the last
 * rebuild. Geometry has to pass validGeometry before buildShape turns it into a Bullet shape.
 */
#include "engine/physics/WorldState.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/MassProperties.h"

namespace engine::phys {
namespace {

// Finds the material behind one side of a contact. The wrapper's shape is the compound child that
// was hit, and its user index is the slot in the shape pool. A negative index, Bullet's value for
// a shape that was never stamped, keeps the defaults of 0.5 and 0.
void shapeMaterial(const btCollisionObjectWrapper* w, float& friction, float& restitution) {
    friction = 0.5f;
    restitution = 0;
    const btCollisionObject* o = w->getCollisionObject();
    // The kind is checked before the cast below, because the user pointer of some other object
    // need not be a WorldState.
    if (o->getUserIndex() != kKindBody && o->getUserIndex() != kKindTrigger) return;
    auto* state = static_cast<WorldState*>(o->getUserPointer());
    int slot = w->getCollisionShape()->getUserIndex();
    if (!state || slot < 0) return;
    if (const ShapeRec* s = state->shapes.atIndex(uint32_t(slot))) {
        friction = s->friction;
        restitution = s->restitution;
    }
}

// Bullet keeps friction per collision object; this gives every shape of a compound its own.
bool combineShapeMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) {
    float f0, r0, f1, r1;
    shapeMaterial(w0, f0, r0);
    shapeMaterial(w1, f1, r1);
    // The geometric mean lets a frictionless side win: 0.4 against 0.9 gives 0.6, and 0 against
    // anything gives 0. Restitution takes the bouncier side instead, so 0.2 against 0.7 gives 0.7.
    cp.m_combinedFriction = std::sqrt(f0 * f1);
    cp.m_combinedRestitution = std::max(r0, r1);
    return true;
}

// The origin test uses squared length, so 1e-12 allows an offset of 1e-6; each matrix element may
// also differ by 1e-6.
bool nearlyIdentity(const btTransform& t) {
    if (t.getOrigin().length2() > btScalar(1e-12)) return false;
    const btMatrix3x3& m = t.getBasis();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::abs(m[r][c] - (r == c ? 1 : 0)) > btScalar(1e-6)) return false;
    return true;
}

}  // namespace

// Decides which overlapping bounds become pairs. Two bodies pair up only if at least one is
// dynamic, and a trigger pairs only with bodies other than its owner.
bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    const int k0 = o0->getUserIndex(), k1 = o1->getUserIndex();
    if (k0 == kKindBody && k1 == kKindBody)
        return !o0->isStaticOrKinematicObject() || !o1->isStaticOrKinematicObject();
    // The sum matches one body and one trigger in either order, so two triggers never pair.
    if (k0 + k1 != kKindBody + kKindTrigger) return false;
    const btCollisionObject* trigger = k0 == kKindTrigger ? o0 : o1;
    const btCollisionObject* other = k0 == kKindTrigger ? o1 : o0;
    // syncTriggerObject stores the shape's slot in the second user index; the first holds the
    // kind.
    const ShapeRec* s = state->shapes.atIndex(uint32_t(trigger->getUserIndex2()));
    const BodyRec* owner = s ? state->bodies.get(s->body) : nullptr;
    if (!owner || owner->rb.get() == other) return false;
    // Kinematic bodies carry the static flag too, so the extra kinematic test is what lets a
    // static body's trigger still notice them.
    return !(owner->type == BodyType::Static && other->isStaticObject() && !other->isKinematicObject());
}

namespace {
// Trigger pairs stay in the broadphase cache but stop here, so they get no contact manifold from
// the dispatcher.
void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (o0->getUserIndex() == kKindTrigger || o1->getUserIndex() == kKindTrigger) return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}
}  // namespace

WorldState::WorldState(Vec3 g) : gravity(g) {
    // This is a Bullet global shared by every world in the process. Bullet calls it only for
    // contacts where an object has CF_CUSTOM_MATERIAL_CALLBACK, which applyFlags sets.
    gContactAddedCallback = &combineShapeMaterials;
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    dispatcher->setNearCallback(&nearCallback);
    // The filter reads the pools through this pointer, so it is set before any object can enter
    // the broadphase.
    filter.state = this;
    broadphase = std::make_unique<btDbvtBroadphase>();
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                      config.get());
    world->setGravity(toBt(g));
    // Penetration is always resolved by the split impulse, which moves bodies apart without adding
    // velocity: Bullet's default leaves overlaps under 4 cm to the velocity bias, and at short steps
    // that bias throws a landing body back up and makes resting contacts buzz.
    world->getSolverInfo().m_splitImpulse = 1;
    // Contact distance is negative in an overlap, so the split impulse takes those deeper than
    // 0.002: a distance of -0.01 uses it, while -0.001 does not.
    world->getSolverInfo().m_splitImpulsePenetrationThreshold = btScalar(-0.002);
    // Sleeping and static objects keep their bounds; everything that moves them updates them.
    world->setForceUpdateAllAabbs(false);
    fixedBody = std::make_unique<btRigidBody>(btScalar(0), nullptr, nullptr);
}

// The Bullet world holds raw pointers to objects the records own, so they are all taken out before
// the members are destroyed. Constraints go first because they refer to the bodies.
WorldState::~WorldState() {
    joints.forEach([&](JointId, JointRec& j) { world->removeConstraint(j.constraint.get()); });
    shapes.forEach([&](ShapeId, ShapeRec& s) {
        if (s.triggerObject) world->removeCollisionObject(s.triggerObject.get());
    });
    bodies.forEach([&](BodyId, BodyRec& b) {
        if (b.rb->isInWorld()) world->removeRigidBody(b.rb.get());
    });
}

// Resolves a handle on behalf of a public call, whose name in op goes into the log. Code that
// expects missing records asks the pool directly and stays silent.
BodyRec* WorldState::body(BodyId id, const char* op) {
    BodyRec* b = bodies.get(id);
    if (!b) Log::error(std::string("physics: ") + op + ": stale or null body handle");
    return b;
}

ShapeRec* WorldState::shape(ShapeId id, const char* op) {
    ShapeRec* s = shapes.get(id);
    if (!s) Log::error(std::string("physics: ") + op + ": stale or null shape handle");
    return s;
}

JointRec* WorldState::joint(JointId id, const char* op) {
    JointRec* j = joints.get(id);
    if (!j) Log::error(std::string("physics: ") + op + ": stale or null joint handle");
    return j;
}

CharacterRec* WorldState::character(CharacterId id, const char* op) {
    CharacterRec* c = characters.get(id);
    if (!c) Log::error(std::string("physics: ") + op + ": stale or null character handle");
    return c;
}

// principal maps the centre-of-mass frame into the body frame, so its inverse undoes the offset.
// With the centre of mass 1 above the body origin and no rotation, a Bullet position of y = 5
// means the body is at y = 4.
btTransform WorldState::bodyTransform(const BodyRec& b) const {
    return b.rb->getWorldTransform() * b.principal.inverse();
}

// Teleports a body given in its own frame. Pending kinematic targets are dropped so they cannot
// pull it away again, and previous is set to the new pose so the jump leaves no difference between
// the two.
void WorldState::setBodyTransform(BodyRec& b, const btTransform& t) {
    btTransform com = t * b.principal;
    b.rb->setWorldTransform(com);
    b.rb->setInterpolationWorldTransform(com);
    // Automatic bounds updates are off for sleeping and static objects, so a direct move has to
    // refresh them itself.
    if (b.rb->isInWorld()) world->updateSingleAabb(b.rb.get());
    b.targetPosition.reset();
    b.targetRotation.reset();
    b.previous = {toVec3(t.getOrigin()), toQuat(t.getRotation())};
    placeTriggers(b);
}

// Both type flags are cleared first, so a body whose type changed keeps nothing of the old one;
// unrelated flags survive.
void WorldState::applyFlags(BodyRec& b) {
    int flags = b.rb->getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (b.type == BodyType::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
    // Bullet's own convention for kinematic bodies: zero mass, both flags.
    if (b.type == BodyType::Kinematic)
        flags |= btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT;
    b.rb->setCollisionFlags(flags);
}

void WorldState::applyGravity(BodyRec& b) {
    b.rb->setGravity(b.dynamic() && b.useGravity ? toBt(gravity) : btVector3(0, 0, 0));
}

// The order matters: setMassProps edits the static flag itself, so applyFlags runs after it, and
// setGravity turns acceleration into force using the current mass. Inertia is stored per unit of
// mass, so a new mass needs no rebuild: 0.5 at mass 4 gives 2.
void WorldState::applyMass(BodyRec& b) {
    if (b.dynamic())
        b.rb->setMassProps(b.mass, b.unitInertia * b.mass);
    else
        b.rb->setMassProps(0, btVector3(0, 0, 0));
    b.rb->updateInertiaTensor();
    applyFlags(b);
    applyGravity(b);
}

// Kinematic bodies and dynamic ones that may not sleep are pinned awake. A dynamic body that may
// sleep is woken and its sleep timer restarted, and static bodies are left alone.
void WorldState::activate(BodyRec& b) {
    if (b.type == BodyType::Kinematic) {
        b.rb->forceActivationState(DISABLE_DEACTIVATION);
    } else if (b.dynamic()) {
        if (b.allowSleep)
            b.rb->activate(true);
        else
            b.rb->forceActivationState(DISABLE_DEACTIVATION);
    }
}

// Rebuilds the collision shape, mass frame and flags from the current records, keeping the body's
// own frame fixed in the world. The body leaves the world meanwhile and is added again at the end.
void WorldState::rebuildBody(BodyRec& b) {
    btRigidBody* rb = b.rb.get();
    // Taken while principal still describes the old centre of mass; read later, it would mix the
    // old Bullet transform with the new offset and shift the body.
    btTransform frame = bodyTransform(b);
    if (rb->isInWorld()) world->removeRigidBody(rb);

    b.children.clear();
    std::vector<MassPart> parts;
    for (ShapeId id : b.shapes) {
        ShapeRec* s = shapes.get(id);
        if (!s || !s->solid()) continue;
        // children runs parallel to the compound's child list, which is what lets childShape turn
        // a child index into a ShapeId.
        b.children.push_back(id);
        parts.push_back({s->bt.get(), toBt(s->localPosition, s->localRotation), shapeVolume(s->geometry)});
    }
    if (b.type == BodyType::Static) {
        b.principal.setIdentity();
    } else {
        MassFrame m = computeMassFrame(parts, b.centerOfMass);
        b.principal = m.principal;
        b.unitInertia = m.unitInertia;
    }

    // Shape poses are relative to the body origin but Bullet wants them relative to the centre of
    // mass. If both the shape and the mass frame sit at x = 2 unrotated, the product is the
    // identity and the shape qualifies for direct use.
    btTransform toCom = b.principal.inverse();
    auto compound = std::make_unique<btCompoundShape>(true, int(parts.size()));
    for (const MassPart& p : parts)
        compound->addChildShape(toCom * p.local, const_cast<btCollisionShape*>(p.shape));
    // A lone centred shape skips the compound layer: cheaper contacts for the common case.
    b.direct = parts.size() == 1 && nearlyIdentity(toCom * parts[0].local);
    rb->setCollisionShape(b.direct ? const_cast<btCollisionShape*>(parts[0].shape) : compound.get());
    // Frees the previous compound, so it must follow setCollisionShape, after which the rigid body
    // no longer points at it.
    b.compound = std::move(compound);

    btTransform com = frame * b.principal;
    rb->setWorldTransform(com);
    rb->setInterpolationWorldTransform(com);
    // Without this flag addRigidBody would overwrite the per-body gravity set by applyGravity with
    // the world's.
    rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    applyMass(b);
    // A body that has just stopped being dynamic would otherwise keep its last velocity.
    if (!b.dynamic()) {
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
    }
    // Bullet sorts the body by its static flag when adding it, so applyMass must have settled the
    // flags by now.
    world->addRigidBody(rb);
    // addRigidBody puts zero-mass bodies to sleep; kinematic ones must stay awake to be moved.
    activate(b);
    placeTriggers(b);
}

// Brings the trigger's collision object in line with the record and may be called repeatedly. An
// unwanted object leaves the world before it is freed; a wanted one is created if absent, then
// given the current shape and pose.
void WorldState::syncTriggerObject(ShapeId id, ShapeRec& s) {
    bool wanted = s.enabled && s.isTrigger;
    if (!wanted) {
        if (s.triggerObject) {
            world->removeCollisionObject(s.triggerObject.get());
            s.triggerObject.reset();
        }
        return;
    }
    if (!s.triggerObject) {
        s.triggerObject = std::make_unique<btCollisionObject>();
        s.triggerObject->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                           btCollisionObject::CF_KINEMATIC_OBJECT);
        s.triggerObject->setUserPointer(this);
        s.triggerObject->setUserIndex(kKindTrigger);
        s.triggerObject->setUserIndex2(int(id.index));
        s.triggerObject->setCollisionShape(s.bt.get());
        // Adding the object can run the pair filter at once, so the kind, slot and user pointer
        // are filled in beforehand.
        world->addCollisionObject(s.triggerObject.get(), btBroadphaseProxy::SensorTrigger,
                                  btBroadphaseProxy::AllFilter);
        s.triggerObject->forceActivationState(DISABLE_DEACTIVATION);
    }
    // Repeated for objects that already existed, so that setShapeGeometry can free the old shape
    // afterwards.
    s.triggerObject->setCollisionShape(s.bt.get());
    if (BodyRec* b = bodies.get(s.body)) {
        s.triggerObject->setWorldTransform(bodyTransform(*b) * toBt(s.localPosition, s.localRotation));
        world->updateSingleAabb(s.triggerObject.get());
    }
}

void WorldState::placeTriggers(BodyRec& b) {
    std::optional<btTransform> frame;
    for (ShapeId id : b.shapes) {
        ShapeRec* s = shapes.get(id);
        if (!s || !s->triggerObject) continue;
        // Computed at the first trigger found, so a body without triggers skips the matrix work.
        if (!frame) frame = bodyTransform(b);
        s->triggerObject->setWorldTransform(*frame * toBt(s->localPosition, s->localRotation));
        world->updateSingleAabb(s->triggerObject.get());
    }
}

// Works out which compound child a contact belongs to. The reported index is kept if it names a
// convex child whose bounds hold the point; for a mesh child it may be a triangle number, so
// otherwise the first mesh child around the point is chosen. If none fits, the reported value
// comes back unchanged and may be out of range.
int resolveChild(const btCollisionObject* o, int reported, const btVector3& point) {
    const btCollisionShape* shape = o->getCollisionShape();
    if (!shape || !shape->isCompound()) return reported;
    const auto* comp = static_cast<const btCompoundShape*>(shape);
    auto holds = [&](int i) {
        btVector3 lo, hi;
        comp->getChildShape(i)->getAabb(o->getWorldTransform() * comp->getChildTransform(i), lo, hi);
        // Contact points lie on surfaces, where rounding can put them just outside the bounds.
        const btVector3 eps(btScalar(1e-3), btScalar(1e-3), btScalar(1e-3));
        lo -= eps;
        hi += eps;
        return point.x() >= lo.x() && point.y() >= lo.y() && point.z() >= lo.z() && point.x() <= hi.x() &&
               point.y() <= hi.y() && point.z() <= hi.z();
    };
    const int n = comp->getNumChildShapes();
    if (reported >= 0 && reported < n && !comp->getChildShape(reported)->isConcave() && holds(reported))
        return reported;
    for (int i = 0; i < n; ++i)
        if (comp->getChildShape(i)->isConcave() && holds(i)) return i;
    return reported;
}

ShapeId WorldState::childShape(const BodyRec& b, int childIndex) const {
    if (b.children.empty()) return {};
    // Without a compound layer the child index means nothing, so any value, even a negative one,
    // maps to the only shape.
    if (b.direct) return b.children[0];
    if (childIndex < 0 || size_t(childIndex) >= b.children.size()) return {};
    return b.children[size_t(childIndex)];
}

// A missing shape gives a default ContactSide.
ContactSide WorldState::side(ShapeId id) const {
    ContactSide out;
    const ShapeRec* s = shapes.get(id);
    if (!s) return out;
    out.shape = id;
    out.body = s->body;
    out.shapeUserData = s->userData;
    if (const BodyRec* b = bodies.get(s->body)) out.bodyUserData = b->userData;
    return out;
}

void WorldState::removeJoint(JointId id) {
    JointRec* j = joints.get(id);
    if (!j) return;
    // The world must let go of the constraint before erase destroys the record that owns it.
    world->removeConstraint(j->constraint.get());
    for (BodyId bid : {j->a, j->b}) {
        if (BodyRec* b = bodies.get(bid)) std::erase(b->joints, id);
    }
    joints.erase(id);
}

namespace {
// A box as twelve triangles. Bullet's ray and contact tests against a convex box lose precision as the
// box grows (decimetres of error and missed rays for a kilometre of ground); large static geometry is
// exact as a mesh. Meshes cannot move, so only static bodies get them.
class MeshBoxShape final : public btBvhTriangleMeshShape {
public:
    // The base class keeps only a pointer to the mesh, so ownership is held here. Bases are
    // initialised before members, so mesh.get() is read before the move empties it.
    explicit MeshBoxShape(std::unique_ptr<btTriangleMesh> mesh)
        : btBvhTriangleMeshShape(mesh.get(), true), mesh_(std::move(mesh)) {}

private:
    std::unique_ptr<btTriangleMesh> mesh_;
};

// Corners 0 to 3 lie at -h.z and 4 to 7 at +h.z. Each of the six quads is split along the diagonal
// from its first to its third corner.
std::unique_ptr<btCollisionShape> meshBox(Vec3 h) {
    auto mesh = std::make_unique<btTriangleMesh>();
    const btVector3 c[8] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z},
                            {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
    const int faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                             {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    for (const auto& f : faces) {
        mesh->addTriangle(c[f[0]], c[f[1]], c[f[2]]);
        mesh->addTriangle(c[f[0]], c[f[2]], c[f[3]]);
    }
    return std::make_unique<MeshBoxShape>(std::move(mesh));
}
}  // namespace

// Returns null for a kind outside the switch, which validGeometry refuses beforehand.
std::unique_ptr<btCollisionShape> buildShape(const ShapeGeometry& g, bool staticBody) {
    std::unique_ptr<btCollisionShape> out;
    switch (g.kind) {
        case ShapeKind::Box:
            if (staticBody &&
                std::max({g.halfExtents.x, g.halfExtents.y, g.halfExtents.z}) > kMeshBoxHalfExtent) {
                out = meshBox(g.halfExtents);
                break;
            }
            out = std::make_unique<btBoxShape>(toBt(g.halfExtents));
            // The default margin rounds small boxes; keep it well inside the smallest extent.
            out->setMargin(
                std::min(btScalar(0.04),
                         btScalar(std::min({g.halfExtents.x, g.halfExtents.y, g.halfExtents.z}) * 0.2f)));
            break;
        case ShapeKind::Sphere:
            out = std::make_unique<btSphereShape>(g.radius);
            break;
        case ShapeKind::Capsule: {
            // Bullet measures only the straight part between the caps: height 2 with radius 0.5
            // leaves 1, and a height of twice the radius leaves 0, a sphere.
            btScalar cylinder = std::max(0.f, g.height - 2 * g.radius);
            if (g.axis == 0)
                out = std::make_unique<btCapsuleShapeX>(g.radius, cylinder);
            else if (g.axis == 2)
                out = std::make_unique<btCapsuleShapeZ>(g.radius, cylinder);
            else
                out = std::make_unique<btCapsuleShape>(g.radius, cylinder);
            break;
        }
        case ShapeKind::Convex: {
            auto hull = std::make_unique<btConvexHullShape>();
            // Passing false skips the bounds update for each point; the single recalcLocalAabb
            // below makes up for it.
            for (const Vec3& p : g.points) hull->addPoint(toBt(p), false);
            hull->recalcLocalAabb();
            hull->optimizeConvexHull();
            // Hull margins grow the shape outwards; keep the growth small.
            hull->setMargin(btScalar(0.01));
            out = std::move(hull);
            break;
        }
    }
    return out;
}

// Reports only the first problem found, prefixed with the public call's name.
bool validGeometry(const ShapeGeometry& g, const char* op) {
    auto fail = [&](const char* why) {
        Log::error(std::string("physics: ") + op + ": " + why);
        return false;
    };
    switch (g.kind) {
        case ShapeKind::Box:
            if (!isFinite(g.halfExtents) || g.halfExtents.x <= 0 || g.halfExtents.y <= 0 ||
                g.halfExtents.z <= 0)
                return fail("box half extents must be positive and finite");
            return true;
        case ShapeKind::Sphere:
            if (!isFinite(g.radius) || g.radius <= 0)
                return fail("sphere radius must be positive and finite");
            return true;
        case ShapeKind::Capsule:
            if (!isFinite(g.radius) || g.radius <= 0 || !isFinite(g.height))
                return fail("capsule radius must be positive and finite");
            if (g.height < 2 * g.radius) return fail("capsule height must be at least twice its radius");
            if (g.axis < 0 || g.axis > 2) return fail("capsule axis must be 0, 1 or 2");
            return true;
        case ShapeKind::Convex: {
            // Fewer than four points cannot enclose a volume, and the check also makes the
            // points[0] reads below valid.
            if (g.points.size() < 4) return fail("convex shape needs at least 4 points");
            for (const Vec3& p : g.points)
                if (!isFinite(p)) return fail("convex shape has a non-finite point");
            Vec3 lo = g.points[0], hi = g.points[0];
            for (const Vec3& p : g.points) {
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            Vec3 d = hi - lo;
            // Flatness is judged on the axis-aligned bounds: points all at y = 3 give d.y = 0 and
            // are refused.
            if (d.x <= 1e-6f || d.y <= 1e-6f || d.z <= 1e-6f) return fail("convex shape is flat");
            return true;
        }
    }
    return fail("unknown shape kind");
}

}  // namespace engine::phys
