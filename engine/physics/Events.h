#pragma once
#include <array>
#include <cstdint>

#include "engine/base/Math.h"
#include "engine/physics/Ids.h"

namespace engine::phys {

enum class ContactEventKind : uint8_t {
    TriggerEnter,
    TriggerExit,
    CollisionEnter,
    CollisionExit,
    JointBreak
};

struct ContactSide {
    ShapeId shape;
    BodyId body;
    uint64_t shapeUserData = 0;
    uint64_t bodyUserData = 0;
};

struct ContactPoint {
    Vec3 position{0};
    Vec3 normal{0};        // points from B towards A
    float separation = 0;  // negative when penetrating
};

// For trigger events `a` is the trigger. For collisions the sides are ordered by shape handle; the
// fields below (CollisionEnter only) are seen from A: `impulse` is what the step applied to A,
// `relativeVelocity` is A's centre-of-mass velocity minus B's before the step.
// JointBreak fills `joint`, `a.body`, `b.body` (null for the world), `force` and `torque` (on A,
// torque about the anchor).
struct ContactEvent {
    ContactEventKind kind = ContactEventKind::CollisionEnter;
    ContactSide a;
    ContactSide b;
    Vec3 impulse{0};
    Vec3 relativeVelocity{0};
    int pointCount = 0;
    std::array<ContactPoint, 4> points{};
    JointId joint;
    Vec3 force{0};
    Vec3 torque{0};
};

struct RayHit {
    BodyId body;
    ShapeId shape;
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
    uint64_t userData = 0;  // the shape's
    uint64_t bodyUserData = 0;
};

struct RayOptions {
    BodyId ignoreBody;
    bool hitTriggers = false;
    // Rejects a shape by its user data; the ray then goes on to the next hit behind it. Lets a
    // closest-hit query skip shapes the caller no longer counts without collecting every hit.
    bool (*accept)(const void* context, uint64_t shapeUserData) = nullptr;
    const void* acceptContext = nullptr;
};

struct CharacterMoveFlags {
    bool grounded = false;  // standing on a surface within the slope limit
    bool sides = false;     // blocked sideways by a wall or a too steep slope
    bool above = false;     // blocked while moving up
};

struct Pose {
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
};

}  // namespace engine::phys
