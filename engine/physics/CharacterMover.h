#pragma once
#include <btBulletDynamicsCommon.h>

#include "engine/physics/Events.h"

namespace engine::phys {

// Collide-and-slide for an upright capsule against the solid bodies of a world: an optional lift by
// the step offset, a sideways slide (walls block, walkable slopes are climbed), then a drop back
// that finds the ground. The capsule keeps a small skin distance from everything it touches.
class CharacterMover {
public:
    struct Params {
        btScalar stepOffset = 0.3f;
        btScalar cosSlopeLimit = 0.7f;
    };

    CharacterMover(btCollisionWorld& world, btCapsuleShape& capsule, const btCollisionObject* self,
                   Params params);

    // `position` is the capsule centre. Returns the new centre.
    btVector3 move(const btVector3& position, const btVector3& displacement, bool wasGrounded,
                   CharacterMoveFlags& flags) const;

private:
    struct Hit {
        bool hit = false;
        btVector3 normal{0, 0, 0};
        btVector3 point{0, 0, 0};
    };
    btVector3 sweep(const btVector3& from, const btVector3& motion, Hit& hit) const;
    bool standsOn(const Hit& ground, btScalar highestSupport) const;
    btVector3 depenetrate(btVector3 position) const;
    btVector3 attempt(btVector3 position, const btVector3& horizontal, btScalar vertical, btScalar stepUp,
                      CharacterMoveFlags& flags, bool& landedSteep) const;

    btCollisionWorld& world_;
    btCapsuleShape& capsule_;
    const btCollisionObject* self_;
    Params params_;
};

}  // namespace engine::phys
