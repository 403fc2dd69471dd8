/*
 * Advances the physics world by one step and turns the outcome into joint-break, collision and
 * trigger events. World::step runs the stages in a fixed order: prepare bodies and joints,
 * simulate, move the triggers along, then run the three detectors, which append to one event list.
 * Collisions and triggers share a scheme: gather the pairs touching now, sort them by key, and let
 * diffPairs compare them with the pairs stored by the step before. Those stored pairs carry over
 * between steps, whereas the event list is emptied at the start of each.
 */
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

// Keys of a touching pair, ordered by (keyA, keyB).
struct PairKey {
    // Both are packed shape handles. For collisions the smaller one is keyA, so a pair keeps its
    // key whichever way round Bullet lists the bodies; for triggers keyA is the trigger, whatever
    // the values.
    uint64_t keyA = 0;
    uint64_t keyB = 0;
    bool operator<(const PairKey& o) const { return keyA != o.keyA ? keyA < o.keyA : keyB < o.keyB; }
    bool operator==(const PairKey& o) const { return keyA == o.keyA && keyB == o.keyB; }
};

PairKey keyOf(const PairRecord& r) {
    return {r.keyA, r.keyB};
}

// Merges last step's touching pairs with this step's (both sorted; `current` may hold several
// entries per pair). Pairs only in `previous` exit; pairs only in `current` enter, and
// makeEnter(first, last) builds their event and the record kept for the coming exit.
template <class Current, class MakeEnter>
void diffPairs(std::vector<PairRecord>& previous, const std::vector<Current>& current, ContactEventKind enter,
               ContactEventKind exit, std::vector<ContactEvent>& events, MakeEnter&& makeEnter) {
    // Filled in ascending key order, because the merge takes the smaller key first; the next step
    // relies on that order.
    std::vector<PairRecord> next;
    next.reserve(current.size());
    size_t i = 0, j = 0;
    while (i < previous.size() || j < current.size()) {
        // With previous (1,2), (1,5) and current (1,5), (1,5), (2,3): (1,2) exits, the two (1,5)
        // entries count as one pair that stays, and (2,3) enters.
        if (j == current.size() || (i < previous.size() && keyOf(previous[i]) < current[j].key)) {
            ContactEvent e;
            e.kind = exit;
            // The sides come from the stored record, so an exit can still be reported after its
            // shape has been destroyed.
            e.a = previous[i].a;
            e.b = previous[i].b;
            events.push_back(e);
            ++i;
            continue;
        }
        size_t last = j + 1;
        while (last < current.size() && current[last].key == current[j].key) ++last;
        if (i == previous.size() || current[j].key < keyOf(previous[i])) {
            PairRecord record;
            ContactEvent e = makeEnter(current.begin() + std::ptrdiff_t(j),
                                       current.begin() + std::ptrdiff_t(last), record);
            // Set after makeEnter returns, because the event it builds replaces the whole object.
            e.kind = enter;
            events.push_back(e);
            next.push_back(record);
        } else {
            // A pair that stays makes no event and keeps its old record, so its exit will report
            // the sides as they were on entry.
            next.push_back(previous[i]);
            ++i;
        }
        j = last;
    }
    previous = std::move(next);
}

// Bullet's distance is negative for penetration, so overlaps pass the first test. The impulse test
// adds points that the solver pushed on although they lie farther apart than the limit.
bool touching(const btManifoldPoint& cp) {
    return cp.getDistance() <= kTouchDistance || cp.getAppliedImpulse() > 0;
}

}  // namespace

void World::step(float dt) {
    // A rejected dt returns before the clear below, so the events of the last accepted step stay
    // readable.
    if (!isFinite(dt) || dt <= 0) {
        Log::error("physics: step: dt must be positive and finite, got " + std::to_string(dt));
        return;
    }
    s_->events.clear();
    s_->preStep();
    // Zero substeps selects Bullet's variable-step mode: it simulates one step of length dt and
    // doesn't save up time for fixed substeps.
    s_->world->stepSimulation(dt, 0, dt);
    // Must come after the simulation and before detectTriggers, which tests the triggers at their
    // new places. Static bodies are skipped because the step doesn't move them.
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
        // Saved before the solver changes it; detectCollisions uses it to report the speed at
        // impact rather than the speed after the bounce.
        b.preStepVelocity = b.rb->getLinearVelocity();
        if (b.interpolate) {
            btTransform t = bodyTransform(b);
            b.previous = {toVec3(t.getOrigin()), toQuat(t.getRotation())};
        }
        if (b.type == BodyType::Kinematic && (b.targetPosition || b.targetRotation)) {
            // Bullet derives the kinematic velocity from the transform change over the step.
            btTransform t = bodyTransform(b);
            // A target may give only a position or only a rotation; the other part keeps the
            // body's present value.
            if (b.targetPosition) t.setOrigin(toBt(*b.targetPosition));
            if (b.targetRotation) t.setRotation(toBt(*b.targetRotation));
            // Bullet's transform is that of the centre of mass, hence the product: an unrotated
            // body sent to x = 5 with its centre of mass at x = 1 in the body frame is placed at
            // 6.
            b.rb->setWorldTransform(t * b.principal);
            // A target serves for one step; without a new one, the next step leaves the transform
            // alone.
            b.targetPosition.reset();
            b.targetRotation.reset();
        }
    });
    joints.forEach([&](JointId, JointRec& j) {
        // Bullet writes feedback for the joints it solves, so a joint left out of this step, for
        // example because its bodies sleep, reads as zero and not as an older load.
        j.feedback->m_appliedForceBodyA.setZero();
        j.feedback->m_appliedTorqueBodyA.setZero();
        j.feedback->m_appliedForceBodyB.setZero();
        j.feedback->m_appliedTorqueBodyB.setZero();
        if (std::none_of(j.soft.begin(), j.soft.end(), [](bool b) { return b; })) return;
        // Refreshes the pivot offsets and angles read below, which otherwise date from the last
        // time the constraint computed them.
        j.constraint->calculateTransforms();
        for (int axis = 0; axis < 6; ++axis) {
            if (!j.soft[size_t(axis)]) continue;
            btScalar at =
                axis < 3 ? j.constraint->getRelativePivotPosition(axis) : j.constraint->getAngle(axis - 3);
            bool beyond = at < j.lower[size_t(axis)] || at > j.upper[size_t(axis)];
            // With limits -0.5 and 0.5, a value of 0.7 turns the spring on and aims it at 0.5,
            // while 0.2 turns it off and the axis moves freely. This is decided once per step,
            // before the solver runs.
            j.constraint->enableSpring(axis, beyond);
            if (beyond)
                j.constraint->setEquilibriumPoint(
                    axis, at < j.lower[size_t(axis)] ? j.lower[size_t(axis)] : j.upper[size_t(axis)]);
        }
    });
}

// Works in two passes: broken joints are first reported and collected, then removed, so the joint
// map isn't changed while forEach walks it.
void WorldState::detectJointBreaks() {
    std::vector<JointId> broken;
    joints.forEach([&](JointId id, JointRec& j) {
        // With both limits infinite, no load can break the joint.
        if (std::isinf(j.breakForce) && std::isinf(j.breakTorque)) return;
        const btRigidBody& ra = j.constraint->getRigidBodyA();
        btVector3 force = j.feedback->m_appliedForceBodyA;
        // The feedback torque is about A's centre of mass; take the lever of the force out.
        btVector3 arm = ra.getCenterOfMassTransform().getBasis() * j.anchorInA;
        // A force of 10 along y on an arm of 2 along x gives 20 about z; if the feedback torque is
        // also 20 about z, nothing is left and the joint isn't twisted.
        btVector3 torque = j.feedback->m_appliedTorqueBodyA - arm.cross(force);
        // Exceeding either limit breaks the joint; a load exactly at the limit holds.
        if (force.length() <= j.breakForce && torque.length() <= j.breakTorque) return;
        ContactEvent e;
        e.kind = ContactEventKind::JointBreak;
        e.joint = id;
        e.a.body = j.a;
        e.b.body = j.b;
        if (const BodyRec* a = bodies.get(j.a)) e.a.bodyUserData = a->userData;
        // A joint to the world has no body B, so the lookup finds nothing and the event keeps its
        // default user data.
        if (const BodyRec* b = bodies.get(j.b)) e.b.bodyUserData = b->userData;
        e.force = toVec3(force);
        e.torque = toVec3(torque);
        events.push_back(e);
        broken.push_back(id);
    });
    for (JointId id : broken) {
        removeJoint(id);
    }
    // The joint records are gone by now, so the bodies are taken from the events. They are woken
    // because a sleeping body would stay hanging where the joint had held it.
    for (const ContactEvent& e : events) {
        if (e.kind != ContactEventKind::JointBreak) continue;
        for (BodyId id : {e.a.body, e.b.body})
            if (BodyRec* b = bodies.get(id)) activate(*b);
    }
}

// Turns Bullet's manifolds into shape pairs, sorts them and passes them to diffPairs. Contact
// details are gathered only for pairs that enter, by going back to the manifolds.
void WorldState::detectCollisions() {
    // One entry per manifold and child pair; a manifold normally holds a single child pair.
    struct Touch {
        PairKey key;
        ShapeId a, b;
        const btPersistentManifold* manifold;
        int index0, index1;  // child indices of the pair inside the manifold
        bool swapped;        // shape A is the manifold's body 1
        const BodyRec* bodyA;
        const BodyRec* bodyB;
    };
    std::vector<Touch> touches;
    int manifolds = dispatcher->getNumManifolds();
    touches.reserve(size_t(manifolds));
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* pm = dispatcher->getManifoldByIndexInternal(m);
        int n = pm->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* o0 = pm->getBody0();
        const btCollisionObject* o1 = pm->getBody1();
        if (o0->getUserIndex() != kKindBody || o1->getUserIndex() != kKindBody) continue;
        const BodyRec* b0 = bodies.atIndex(uint32_t(o0->getUserIndex2()));
        const BodyRec* b1 = bodies.atIndex(uint32_t(o1->getUserIndex2()));
        if (!b0 || !b1) continue;
        // Duplicates are searched for only among this manifold's entries, which start here.
        size_t first = touches.size();
        for (int p = 0; p < n; ++p) {
            const btManifoldPoint& cp = pm->getContactPoint(p);
            if (!touching(cp)) continue;
            // The raw indices are compared, so two triangles of one mesh shape make two entries.
            // These resolve to the same key and diffPairs joins them into one pair.
            bool seen = false;
            for (size_t t = first; t < touches.size() && !seen; ++t)
                seen = touches[t].index0 == cp.m_index0 && touches[t].index1 == cp.m_index1;
            if (seen) continue;
            ShapeId s0 = childShape(*b0, resolveChild(o0, cp.m_index0, cp.getPositionWorldOnA()));
            ShapeId s1 = childShape(*b1, resolveChild(o1, cp.m_index1, cp.getPositionWorldOnB()));
            if (!s0 || !s1) continue;
            // If body 0's shape has handle 9 and body 1's has 4, the key is (4, 9), shape A
            // belongs to body 1, and the normals and impulses need their sign flipped later.
            bool swapped = s1.packed() < s0.packed();
            Touch t;
            t.key = swapped ? PairKey{s1.packed(), s0.packed()} : PairKey{s0.packed(), s1.packed()};
            t.a = swapped ? s1 : s0;
            t.b = swapped ? s0 : s1;
            t.manifold = pm;
            t.index0 = cp.m_index0;
            t.index1 = cp.m_index1;
            t.swapped = swapped;
            t.bodyA = swapped ? b1 : b0;
            t.bodyB = swapped ? b0 : b1;
            touches.push_back(t);
        }
    }
    // Puts entries of the same pair next to each other, as diffPairs requires.
    std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) { return x.key < y.key; });

    auto makeEnter = [&](auto first, auto last, PairRecord& record) {
        ContactEvent e;
        e.a = side(first->a);
        e.b = side(first->b);
        record = {first->key.keyA, first->key.keyB, e.a, e.b};
        // Velocity of A as seen from B, taken at the centres of mass without spin: 3 against -2
        // along x gives 5.
        e.relativeVelocity = toVec3(first->bodyA->preStepVelocity - first->bodyB->preStepVelocity);
        btVector3 impulse(0, 0, 0);
        for (auto t = first; t != last; ++t) {
            // Bullet's normal points from body 1 to body 0 and pushes body 0.
            btScalar sign = t->swapped ? -1 : 1;
            for (int p = 0; p < t->manifold->getNumContacts(); ++p) {
                const btManifoldPoint& cp = t->manifold->getContactPoint(p);
                // The manifold may hold points of other child pairs, which have their own entries;
                // without this test they would be counted twice.
                if (cp.m_index0 != t->index0 || cp.m_index1 != t->index1 || !touching(cp)) continue;
                // The sum is the impulse on shape A, normal and friction parts together. It covers
                // each touching point, even those not kept in the event's list.
                impulse += (cp.m_normalWorldOnB * cp.getAppliedImpulse() +
                            cp.m_lateralFrictionDir1 * cp.m_appliedImpulseLateral1 +
                            cp.m_lateralFrictionDir2 * cp.m_appliedImpulseLateral2) *
                           sign;
                ContactPoint point;
                point.position =
                    toVec3((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * btScalar(0.5));
                point.normal = toVec3(cp.m_normalWorldOnB * sign);
                point.separation = float(cp.getDistance());
                if (e.pointCount < 4) {
                    e.points[size_t(e.pointCount++)] = point;
                    continue;
                }
                // Keep the deepest four.
                auto shallowest = std::max_element(e.points.begin(), e.points.end(), [](auto& x, auto& y) {
                    return x.separation < y.separation;
                });
                // Deeper means more negative: with -0.03, -0.02, -0.01 and 0.001 kept, a new
                // -0.015 replaces 0.001, while 0.004 is dropped.
                if (point.separation < shallowest->separation) *shallowest = point;
            }
        }
        e.impulse = toVec3(impulse);
        return e;
    };
    diffPairs(collisions, touches, ContactEventKind::CollisionEnter, ContactEventKind::CollisionExit, events,
              makeEnter);
}

namespace {

// Collects the solid shapes of a body whose geometry overlaps a trigger.
struct TriggerOverlaps : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* trigger = nullptr;
    std::vector<int> shapeSlots;

    // Bullet calls this for each contact point, so one shape can be recorded several times;
    // detectTriggers removes the repeats.
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // A positive distance is a gap: the shapes are near but don't overlap.
        if (cp.getDistance() > 0) return 0;
        // Bullet may hand over the two objects in either order.
        const btCollisionObjectWrapper* other = w0->getCollisionObject() == trigger ? w1 : w0;
        shapeSlots.push_back(other->getCollisionShape()->getUserIndex());
        return 0;
    }
};

struct TriggerTouch {
    PairKey key;
    ShapeId trigger;
    ShapeId other;
};

}  // namespace

// Walks the broadphase pairs, narrows them by cheap tests, runs the exact test on the rest and
// reports the changes through diffPairs.
void WorldState::detectTriggers() {
    // The broadphase keeps every (trigger, body) pair whose bounds meet; only those get the exact test.
    std::vector<TriggerTouch> touches;
    btBroadphasePairArray& pairs = broadphase->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        auto* o0 = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
        const bool firstIsTrigger = o0->getUserIndex() == kKindTrigger;
        if (!firstIsTrigger && o1->getUserIndex() != kKindTrigger) continue;
        btCollisionObject* triggerObject = firstIsTrigger ? o0 : o1;
        btCollisionObject* other = firstIsTrigger ? o1 : o0;
        // Pairs outlive a change of body type; the filter has the last word.
        if (!filter.needBroadphaseCollision(pairs[i].m_pProxy0, pairs[i].m_pProxy1)) continue;
        const btBroadphaseProxy* a = triggerObject->getBroadphaseHandle();
        const btBroadphaseProxy* b = other->getBroadphaseHandle();
        // A cached pair can outlast the overlap of its bounds, so these are compared before the
        // costlier exact test.
        if (!TestAabbAgainstAabb2(a->m_aabbMin, a->m_aabbMax, b->m_aabbMin, b->m_aabbMax)) continue;
        const ShapeId id = shapes.idAt(uint32_t(triggerObject->getUserIndex2()));
        const ShapeRec* s = shapes.get(id);
        // Makes sure the slot still belongs to this very object and not to a shape that has since
        // taken it over.
        if (!s || s->triggerObject.get() != triggerObject) continue;
        TriggerOverlaps cb;
        cb.trigger = triggerObject;
        // Tests at the current transforms and fills cb before it returns.
        world->contactPairTest(triggerObject, other, cb);
        std::sort(cb.shapeSlots.begin(), cb.shapeSlots.end());
        // unique drops only neighbouring repeats, hence the sort: 7, 3, 7 becomes 3, 7.
        cb.shapeSlots.erase(std::unique(cb.shapeSlots.begin(), cb.shapeSlots.end()), cb.shapeSlots.end());
        for (int slot : cb.shapeSlots) {
            if (slot < 0 || !shapes.atIndex(uint32_t(slot))) continue;
            ShapeId touched = shapes.idAt(uint32_t(slot));
            touches.push_back({{id.packed(), touched.packed()}, id, touched});
        }
    }
    std::sort(touches.begin(), touches.end(),
              [](const TriggerTouch& x, const TriggerTouch& y) { return x.key < y.key; });
    diffPairs(triggers, touches, ContactEventKind::TriggerEnter, ContactEventKind::TriggerExit, events,
              [&](auto first, auto, PairRecord& record) {
                  ContactEvent e;
                  e.a = side(first->trigger);
                  e.b = side(first->other);
                  record = {first->key.keyA, first->key.keyB, e.a, e.b};
                  return e;
              });
}

}  // namespace engine::phys
