#pragma once
#include <array>

#include "engine/base/Math.h"
#include "engine/render/Mesh.h"

namespace engine::gl {

// The six planes of a GL clip volume (-w..w on every axis), normals pointing inwards.
class Frustum {
public:
    explicit Frustum(const Mat4& viewProjection);

    // Conservative: may keep a box just outside a corner, never drops a visible one. Without the near
    // plane, everything behind it (towards the eye or light) also counts as inside.
    bool intersects(const Bounds& box, bool useNearPlane = true) const;
    // The volume the box sweeps moving by `travel` (the hull of its start and end), as conservative.
    bool intersectsSwept(const Bounds& box, Vec3 travel) const;

private:
    enum Plane { kLeft, kRight, kBottom, kTop, kNear, kFar };
    std::array<Vec4, 6> planes_;
};

}  // namespace engine::gl
