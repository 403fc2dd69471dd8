#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/World.h"
#include "engine/physics/WorldState.h"

namespace engine::phys {
namespace {

// A manifold point counts as touching when it is this close or the solver pushed on it.
constexpr btScalar kTouchDistance = btScalar(0.005);

struct Touch {
    PairRecord pair;
    Vec3 impulse{0};
    Vec3 relativeVelocity{0};
    int pointCount = 0;
    std::array<ContactPoint, 4> points{};
};

template <class Current, class MakeEnter>
void diffPairs(std::vector<PairRecord>& previous, const std::vector<Current>& current, ContactEventKind enter,
               ContactEventKind exit, std::vector<ContactEvent>& events, MakeEnter&& makeEnter) {
    std::vector<PairRecord> next;
    next.reserve(current.size());
    size_t i = 0, j = 0;
    while (i < previous.size() || j < current.size()) {
        if (j == current.size() || (i < previous.size() && previous[i] < current[j].pair)) {
            ContactEvent e;
            e.kind = exit;
            e.a = previous[i].a;
            e.b = previous[i].b;
            events.push_back(e);
            ++i;
        } else if (i == previous.size() || current[j].pair < previous[i]) {
            ContactEvent e = makeEnter(current[j]);
            e.kind = enter;
            events.push_back(e);
            next.push_back(current[j].pair);
            ++j;
        } else {
            next.push_back(current[j].pair);
            ++i;
            ++j;
        }
    }
    previous = std::move(next);
}

}  // namespace

void World::step(float dt) {
    if (!isFinite(dt) || dt <= 0) {
        Log::error("physics: step: dt must be positive and finite, got " + std::to_string(dt));
        return;
    }
    s_->events.clear();
    s_->preStep();
    s_->world->stepSimulation(dt, 0, dt);
    s_->bodies.forEach([&](BodyId, BodyRec& b) {
        if (b.type != BodyType::Static) s_->placeTriggers(b);
    });
    s_->detectJointBreaks();
    s_->detectCollisions();
    s_->detectTriggers();
}

void WorldState::preStep() {
    bodies.forEach([&](BodyId, BodyRec& b) {
        if (b.type == BodyType::Static) return;
        b.preStepVelocity = b.rb->getLinearVelocity();
        if (b.interpolate) {
            btTransform t = bodyTransform(b);
            b.previous = {toVec3(t.getOrigin()), toQuat(t.getRotation())};
        }
        if (b.type == BodyType::Kinematic && (b.targetPosition || b.targetRotation)) {
            // Bullet derives the kinematic velocity from the transform change over the step.
            btTransform t = bodyTransform(b);
            if (b.targetPosition) t.setOrigin(toBt(*b.targetPosition));
            if (b.targetRotation) t.setRotation(toBt(*b.targetRotation));
            b.rb->setWorldTransform(t * b.principal);
            b.targetPosition.reset();
            b.targetRotation.reset();
        }
    });
    joints.forEach([&](JointId, JointRec& j) {
        j.feedback->m_appliedForceBodyA.setZero();
        j.feedback->m_appliedTorqueBodyA.setZero();
        j.feedback->m_appliedForceBodyB.setZero();
        j.feedback->m_appliedTorqueBodyB.setZero();
        if (std::none_of(j.soft.begin(), j.soft.end(), [](bool b) { return b; })) return;
        j.constraint->calculateTransforms();
        for (int axis = 0; axis < 6; ++axis) {
            if (!j.soft[size_t(axis)]) continue;
            btScalar at = axis < 3 ? j.constraint->getRelativePivotPosition(axis) : j.constraint->getAngle(axis - 3);
            bool beyond = at < j.lower[size_t(axis)] || at > j.upper[size_t(axis)];
            j.constraint->enableSpring(axis, beyond);
            if (beyond)
                j.constraint->setEquilibriumPoint(axis, at < j.lower[size_t(axis)] ? j.lower[size_t(axis)]
                                                                                    : j.upper[size_t(axis)]);
        }
    });
}

void WorldState::detectJointBreaks() {
    std::vector<JointId> broken;
    joints.forEach([&](JointId id, JointRec& j) {
        if (std::isinf(j.breakForce) && std::isinf(j.breakTorque)) return;
        const btRigidBody& ra = j.constraint->getRigidBodyA();
        btVector3 force = j.feedback->m_appliedForceBodyA;
        // The feedback torque is about A's centre of mass; take the lever of the force out.
        btVector3 arm = ra.getCenterOfMassTransform().getBasis() * j.anchorInA;
        btVector3 torque = j.feedback->m_appliedTorqueBodyA - arm.cross(force);
        if (force.length() <= j.breakForce && torque.length() <= j.breakTorque) return;
        ContactEvent e;
        e.kind = ContactEventKind::JointBreak;
        e.joint = id;
        e.a.body = j.a;
        e.b.body = j.b;
        if (const BodyRec* a = bodies.get(j.a)) e.a.bodyUserData = a->userData;
        if (const BodyRec* b = bodies.get(j.b)) e.b.bodyUserData = b->userData;
        e.force = toVec3(force);
        e.torque = toVec3(torque);
        events.push_back(e);
        broken.push_back(id);
    });
    for (JointId id : broken) {
        removeJoint(id);
    }
    for (const ContactEvent& e : events) {
        if (e.kind != ContactEventKind::JointBreak) continue;
        for (BodyId id : {e.a.body, e.b.body})
            if (BodyRec* b = bodies.get(id)) activate(*b);
    }
}

void WorldState::detectCollisions() {
    struct Sample {
        PairRecord pair;
        Vec3 impulse;
        ContactPoint point;
        bool swapped;
        btVector3 velocityA, velocityB;
    };
    std::vector<Sample> samples;
    int manifolds = dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* pm = dispatcher->getManifoldByIndexInternal(m);
        if (pm->getNumContacts() == 0) continue;
        const btCollisionObject* o0 = pm->getBody0();
        const btCollisionObject* o1 = pm->getBody1();
        if (o0->getUserIndex() != kKindBody || o1->getUserIndex() != kKindBody) continue;
        BodyRec* b0 = bodies.atIndex(uint32_t(o0->getUserIndex2()));
        BodyRec* b1 = bodies.atIndex(uint32_t(o1->getUserIndex2()));
        if (!b0 || !b1) continue;
        for (int p = 0; p < pm->getNumContacts(); ++p) {
            const btManifoldPoint& cp = pm->getContactPoint(p);
            if (cp.getDistance() > kTouchDistance && cp.getAppliedImpulse() <= 0) continue;
            ShapeId s0 = childShape(*b0, cp.m_index0);
            ShapeId s1 = childShape(*b1, cp.m_index1);
            if (!s0 || !s1) continue;
            // Bullet's normal points from body1 to body0 and pushes body0.
            btVector3 impulse = cp.m_normalWorldOnB * cp.getAppliedImpulse() +
                                cp.m_lateralFrictionDir1 * cp.m_appliedImpulseLateral1 +
                                cp.m_lateralFrictionDir2 * cp.m_appliedImpulseLateral2;
            bool swapped = s1.packed() < s0.packed();
            Sample s;
            s.swapped = swapped;
            s.pair.keyA = swapped ? s1.packed() : s0.packed();
            s.pair.keyB = swapped ? s0.packed() : s1.packed();
            s.pair.a = side(swapped ? s1 : s0);
            s.pair.b = side(swapped ? s0 : s1);
            float sign = swapped ? -1.f : 1.f;
            s.impulse = toVec3(impulse) * sign;
            s.point.position = toVec3((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * btScalar(0.5));
            s.point.normal = toVec3(cp.m_normalWorldOnB) * sign;
            s.point.separation = float(cp.getDistance());
            s.velocityA = swapped ? b1->preStepVelocity : b0->preStepVelocity;
            s.velocityB = swapped ? b0->preStepVelocity : b1->preStepVelocity;
            samples.push_back(s);
        }
    }
    std::stable_sort(samples.begin(), samples.end(),
                     [](const Sample& x, const Sample& y) { return x.pair < y.pair; });
    std::vector<Touch> touches;
    for (const Sample& s : samples) {
        if (touches.empty() || !touches.back().pair.sameKey(s.pair)) {
            Touch t;
            t.pair = s.pair;
            t.relativeVelocity = toVec3(s.velocityA - s.velocityB);
            touches.push_back(t);
        }
        Touch& t = touches.back();
        t.impulse += s.impulse;
        if (t.pointCount < 4) {
            t.points[size_t(t.pointCount++)] = s.point;
        } else {
            // Keep the deepest four.
            auto shallowest = std::max_element(t.points.begin(), t.points.end(), [](auto& x, auto& y) {
                return x.separation < y.separation;
            });
            if (s.point.separation < shallowest->separation) *shallowest = s.point;
        }
    }
    diffPairs(collisions, touches, ContactEventKind::CollisionEnter, ContactEventKind::CollisionExit, events,
              [](const Touch& t) {
                  ContactEvent e;
                  e.a = t.pair.a;
                  e.b = t.pair.b;
                  e.impulse = t.impulse;
                  e.relativeVelocity = t.relativeVelocity;
                  e.pointCount = t.pointCount;
                  e.points = t.points;
                  return e;
              });
}

namespace {

// Collects the solid shapes whose geometry overlaps a trigger.
struct TriggerOverlaps : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* trigger = nullptr;
    const btCollisionObject* ownBody = nullptr;
    bool ownerStatic = false;
    std::vector<int> shapeSlots;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getUserIndex() != kKindBody || o == ownBody) return false;
        return !(ownerStatic && o->isStaticObject() && !o->isKinematicObject());
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (cp.getDistance() > 0) return 0;
        const btCollisionObjectWrapper* other = w0->getCollisionObject() == trigger ? w1 : w0;
        shapeSlots.push_back(other->getCollisionShape()->getUserIndex());
        return 0;
    }
};

struct TriggerTouch {
    PairRecord pair;
};

}  // namespace

void WorldState::detectTriggers() {
    std::vector<TriggerTouch> touches;
    shapes.forEach([&](ShapeId id, ShapeRec& s) {
        if (!s.triggerObject) return;
        BodyRec* owner = bodies.get(s.body);
        if (!owner) return;
        TriggerOverlaps cb;
        cb.trigger = s.triggerObject.get();
        cb.ownBody = owner->rb.get();
        cb.ownerStatic = owner->type == BodyType::Static;
        world->contactTest(s.triggerObject.get(), cb);
        std::sort(cb.shapeSlots.begin(), cb.shapeSlots.end());
        cb.shapeSlots.erase(std::unique(cb.shapeSlots.begin(), cb.shapeSlots.end()), cb.shapeSlots.end());
        for (int slot : cb.shapeSlots) {
            if (slot < 0 || !shapes.atIndex(uint32_t(slot))) continue;
            ShapeId other = shapes.idAt(uint32_t(slot));
            TriggerTouch t;
            t.pair.keyA = id.packed();
            t.pair.keyB = other.packed();
            t.pair.a = side(id);
            t.pair.b = side(other);
            touches.push_back(t);
        }
    });
    std::sort(touches.begin(), touches.end(),
              [](const TriggerTouch& x, const TriggerTouch& y) { return x.pair < y.pair; });
    diffPairs(triggers, touches, ContactEventKind::TriggerEnter, ContactEventKind::TriggerExit, events,
              [](const TriggerTouch& t) {
                  ContactEvent e;
                  e.a = t.pair.a;
                  e.b = t.pair.b;
                  return e;
              });
}

}  // namespace engine::phys
