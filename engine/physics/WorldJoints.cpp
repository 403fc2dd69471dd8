/*
 * Creates and destroys joints, each a Bullet six-axis spring constraint between two bodies, or
 * between one body and the world's fixed body. createJoint checks the whole description before it
 * builds anything, so a rejected joint changes nothing. It then derives a joint frame for each
 * body, sets the limits axis by axis, adds the constraint to the world and lists the new handle on
 * the bodies it joins.
 */
#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/World.h"
#include "engine/physics/WorldState.h"

namespace engine::phys {
namespace {

constexpr int kJointIterations = 20;

// Indices 0 to 2 are the linear axes and 3 to 5 the angular ones. Bounds are compared as given,
// angles still in degrees, and are ignored on axes that are not Limited.
bool validJointAxes(const JointDesc& d) {
    for (int i = 0; i < 6; ++i) {
        const JointAxis& ax = i < 3 ? d.linear[size_t(i)] : d.angular[size_t(i - 3)];
        if (ax.motion != JointMotion::Limited) continue;
        if (!isFinite(ax.lower) || !isFinite(ax.upper) || ax.lower > ax.upper) {
            Log::error("physics: createJoint: a limited axis needs finite limits with lower <= upper");
            return false;
        }
        // Index 4 is the middle angle of the XYZ order. At 90 degrees either way the outer two
        // angles turn about the same line and cannot be told apart, so -89 to 89 passes and 90
        // fails.
        if (i == 4 && (ax.lower <= -90 || ax.upper >= 90)) {
            Log::error("physics: createJoint: the angular Y limits must lie inside (-90, 90) degrees");
            return false;
        }
    }
    return true;
}

}  // namespace

JointId World::createJoint(const JointDesc& d) {
    BodyRec* a = s_->body(d.a, "createJoint");
    if (!a) return {};
    BodyRec* b = nullptr;
    if (d.b) {
        b = s_->body(d.b, "createJoint");
        if (!b) return {};
        if (d.b == d.a) {
            Log::error("physics: createJoint: a joint needs two different bodies");
            return {};
        }
    }
    if (!isFinite(d.anchor) || !isFinite(d.axis) || !isFinite(d.secondaryAxis)) {
        Log::error("physics: createJoint: anchor and axes must be finite");
        return {};
    }
    btVector3 x = toBt(d.axis), y = toBt(d.secondaryAxis);
    if (x.length2() < 1e-12f) {
        Log::error("physics: createJoint: axis has zero length");
        return {};
    }
    x.normalize();
    // Removes the part of y that lies along x, which needs x to be unit length already: x =
    // (1,0,0) and y = (1,1,0) leave (0,1,0). A parallel y leaves nothing, which the next check
    // catches.
    y -= x * x.dot(y);
    if (y.length2() < 1e-12f) {
        Log::error("physics: createJoint: secondaryAxis must not be parallel to axis");
        return {};
    }
    y.normalize();
    btVector3 z = x.cross(y);
    if (!validJointAxes(d)) return {};
    if (!isFinite(d.limitSpring) || d.limitSpring < 0 || !isFinite(d.limitDamper) || d.limitDamper < 0) {
        Log::error("physics: createJoint: limitSpring and limitDamper must be non-negative and finite");
        return {};
    }
    // Tests for NaN rather than for finite values, so an infinite threshold is accepted.
    if (std::isnan(d.breakForce) || std::isnan(d.breakTorque) || d.breakForce < 0 || d.breakTorque < 0) {
        Log::error("physics: createJoint: break thresholds must be non-negative");
        return {};
    }

    // The constructor takes rows, so listing the components this way makes x, y and z the columns
    // of the matrix.
    btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    // Anchor and axes are given in the body's own frame, while Bullet wants them relative to its
    // centre-of-mass frame.
    btTransform frameA = a->principal.inverse() * btTransform(basis, toBt(d.anchor));
    btRigidBody& rbA = *a->rb;
    btRigidBody& rbB = b ? *b->rb : *s_->fixedBody;
    // Expresses the same world frame as seen from the other body, so the pose the bodies have now
    // is the joint's zero position.
    btTransform frameB = rbB.getCenterOfMassTransform().inverse() * rbA.getCenterOfMassTransform() * frameA;

    JointRec rec;
    rec.a = d.a;
    rec.b = d.b;
    rec.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(rbA, rbB, frameA, frameB, RO_XYZ);
    rec.feedback = std::make_unique<btJointFeedback>();
    rec.anchorInA = frameA.getOrigin();
    rec.breakForce = d.breakForce;
    rec.breakTorque = d.breakTorque;
    for (int i = 0; i < 6; ++i) {
        const JointAxis& ax = i < 3 ? d.linear[size_t(i)] : d.angular[size_t(i - 3)];
        btScalar scale = i < 3 ? btScalar(1) : btScalar(SIMD_RADS_PER_DEG);
        btScalar lo = ax.lower * scale, hi = ax.upper * scale;
        // With a limitSpring of 0 the limit is hard and limitDamper has no effect.
        bool soft = ax.motion == JointMotion::Limited && d.limitSpring > 0;
        if (ax.motion == JointMotion::Locked)
            rec.constraint->setLimit(i, 0, 0);
        else if (ax.motion == JointMotion::Free || soft)
            rec.constraint->setLimit(i, 1, -1);  // lower > upper: free
        else
            rec.constraint->setLimit(i, lo, hi);
        if (soft) {
            // Bullet's limit rows cannot be made soft stably (a CFM above 1 diverges in its
            // solver), so a soft limit is the constraint's own spring, switched on past the limit.
            rec.soft[size_t(i)] = true;
            rec.lower[size_t(i)] = lo;
            rec.upper[size_t(i)] = hi;
            rec.constraint->setStiffness(i, d.limitSpring);
            rec.constraint->setDamping(i, d.limitDamper);
        }
    }
    // Hard joints on long levers converge slowly; joint rows get more iterations than contacts.
    rec.constraint->setOverrideNumSolverIterations(kJointIterations);
    rec.constraint->enableFeedback(true);
    // The feedback is on the heap, so this pointer stays right when rec is moved into the joint
    // table.
    rec.constraint->setJointFeedback(rec.feedback.get());
    // Bullet's flag disables collisions between the linked bodies, hence the negation.
    s_->world->addConstraint(rec.constraint.get(), !d.enableCollision);

    JointId id = s_->joints.emplace(std::move(rec));
    a->joints.push_back(id);
    s_->activate(*a);
    if (b) {
        b->joints.push_back(id);
        s_->activate(*b);
    }
    return id;
}

void World::destroyJoint(JointId id) {
    if (!s_->joint(id, "destroyJoint")) return;
    s_->removeJoint(id);
}

bool World::isValid(JointId id) const {
    return s_->joints.get(id) != nullptr;
}

}  // namespace engine::phys
