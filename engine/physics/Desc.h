#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "engine/base/Math.h"
#include "engine/physics/Ids.h"

namespace engine::phys {

enum class BodyType : uint8_t { Static, Dynamic, Kinematic };

struct BodyDesc {
    BodyType type = BodyType::Dynamic;
    float mass = 1;             // kg; used by dynamic bodies (kept for a later switch to dynamic)
    float drag = 0;             // linear velocity decays as exp(-drag * t)
    float angularDrag = 0.05f;  // same law for angular velocity
    bool useGravity = true;
    bool interpolate = false;  // keep the previous pose for interpolatedPose()
    bool allowSleep = true;
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
    // In the body's local frame. Unset: the volume-weighted centre of the solid shapes.
    std::optional<Vec3> centerOfMass;
    uint64_t userData = 0;
};

enum class ShapeKind : uint8_t { Box, Sphere, Capsule, Convex };

struct ShapeGeometry {
    ShapeKind kind = ShapeKind::Box;
    Vec3 halfExtents{0.5f};    // Box
    float radius = 0.5f;       // Sphere, Capsule
    float height = 2;          // Capsule: total length including both caps, >= 2 * radius
    int axis = 1;              // Capsule: 0 = X, 1 = Y, 2 = Z
    std::vector<Vec3> points;  // Convex: hull of these, at least 4 points not all in a plane

    static ShapeGeometry box(Vec3 halfExtents) {
        return {.kind = ShapeKind::Box, .halfExtents = halfExtents};
    }
    static ShapeGeometry sphere(float r) { return {.kind = ShapeKind::Sphere, .radius = r}; }
    static ShapeGeometry capsule(float r, float height, int axis = 1) {
        return {.kind = ShapeKind::Capsule, .radius = r, .height = height, .axis = axis};
    }
    static ShapeGeometry convex(std::vector<Vec3> pts) {
        return {.kind = ShapeKind::Convex, .points = std::move(pts)};
    }
};

// Two touching shapes combine as sqrt(frictionA * frictionB) and max(restitutionA, restitutionB).
struct ShapeDesc {
    ShapeGeometry geometry;
    Vec3 localPosition{0};
    Quat localRotation{1, 0, 0, 0};
    bool isTrigger = false;
    bool enabled = true;
    float friction = 0.5f;
    float restitution = 0;
    uint64_t userData = 0;
};

enum class ForceMode : uint8_t {
    Force,           // N, over the next step
    Acceleration,    // m/s^2, over the next step, ignores mass
    Impulse,         // N*s, at once
    VelocityChange,  // m/s, at once, ignores mass
};

enum class JointMotion : uint8_t { Locked, Limited, Free };

struct JointAxis {
    JointMotion motion = JointMotion::Locked;
    float lower = 0;  // metres for linear axes, degrees for angular ones
    float upper = 0;
};

// A six-axis joint. Its frame (anchor, axis = joint X, secondaryAxis ~ joint Y) is given in A's
// local frame; B's frame is taken from the poses at creation, so the joint starts satisfied.
// The angular Y limit must stay inside (-90, 90) degrees.
struct JointDesc {
    BodyId a;
    BodyId b;  // null: the joint holds A to the world
    Vec3 anchor{0};
    Vec3 axis{1, 0, 0};
    Vec3 secondaryAxis{0, 1, 0};
    std::array<JointAxis, 3> linear{};
    std::array<JointAxis, 3> angular{};
    float limitSpring = 0;  // > 0 makes Limited axes soft: N/m (N*m/rad for angular)
    float limitDamper = 0;  // N*s/m (N*m*s/rad)
    float breakForce = std::numeric_limits<float>::infinity();
    float breakTorque = std::numeric_limits<float>::infinity();
    bool enableCollision = false;  // between A and B
};

// An upright capsule moved by collide-and-slide. `position` is the capsule's centre.
struct CharacterDesc {
    float radius = 0.4f;
    float height = 1.8f;  // total, including caps
    Vec3 position{0};
    float stepOffset = 0.3f;
    float slopeLimitDeg = 45;
    uint64_t userData = 0;
};

}  // namespace engine::phys
