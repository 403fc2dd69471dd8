/*
 * Prepares a breakable part on waking and scores it when its joint gives way. awake() settles the
 * mass first, because the new body, the break limits and later the score in onJointBreak all use
 * it.
 */
#include "game/destruction/PhysicsJointSetup.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/components/ConfigurableJoint.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/destruction/ChaosManager.h"

int PhysicsJointSetup::tornPoints(float m) {
    // NaN, infinite and non-positive masses earn just the base 10 points.
    if (!std::isfinite(m) || m <= 0.f) return 10;
    // A mass of 100 gives floor(12.5) + 10 = 22. The cap keeps the conversion to int in range.
    return static_cast<int>(std::min(std::floor(m * 0.125f), 1e8f)) + 10;
}

void PhysicsJointSetup::awake() {
    // This is the length of the scale vector, not an average: scale (1, 1, 1) gives 1.73, so a
    // mass of 100 becomes about 173, while (1.2, 1.2, 1.2) gives 2.08 and leaves it unchanged.
    const float s = glm::length(transform().localScale());
    if (s > 0.1f && s < 2.f) mass = s * mass;
    rb = getComponent<engine::Rigidbody>();
    if (!rb) {
        rb = gameObject().addComponent<engine::Rigidbody>();
        rb->setMass(mass);
        rb->setDrag(0.1f);
        rb->setAngularDrag(0.2f);
    }
    // A joint already on the object keeps its own limits and break forces.
    if (auto* existing = getComponent<engine::ConfigurableJoint>()) {
        joint = existing;
        return;
    }
    auto* j = gameObject().addComponent<engine::ConfigurableJoint>();
    if (angleLimit != 0.f) {
        j->angularXMotion = j->angularYMotion = j->angularZMotion = engine::JointMotion::Limited;
        j->limitSpring = 100000.f;
        j->limitDamper = 1.f;
        j->linearLimit = angleLimit;
    } else {
        j->angularXMotion = j->angularYMotion = j->angularZMotion = engine::JointMotion::Locked;
    }
    j->xMotion = j->yMotion = j->zMotion = engine::JointMotion::Locked;
    j->anchor = engine::Vec3(0);
    j->breakForce = mass * kBreakPerMass;
    j->breakTorque = mass * kBreakPerMass;
    joint = j;
}

void PhysicsJointSetup::onJointBreak(float) {
    engine::Log::message("Joint broken: " + gameObject().name());
    if (ChaosManager::Instance)
        ChaosManager::Instance->IncreaseScoreIfNear(tornPoints(mass), transform().position());
    if (rb) rb->interpolate = true;
}
