#include "engine/gl/Frustum.h"

namespace engine::gl {

Frustum::Frustum(const Mat4& m) {
    const glm::mat4 t = glm::transpose(m);  // rows of m as columns
    planes_[kLeft] = t[3] + t[0];
    planes_[kRight] = t[3] - t[0];
    planes_[kBottom] = t[3] + t[1];
    planes_[kTop] = t[3] - t[1];
    planes_[kNear] = t[3] + t[2];
    planes_[kFar] = t[3] - t[2];
}

bool Frustum::intersects(const Bounds& box, bool useNearPlane) const {
    if (box.empty()) return false;
    for (int i = 0; i < 6; ++i) {
        if (i == kNear && !useNearPlane) continue;
        const Vec4& p = planes_[i];
        // The box corner farthest along the plane normal.
        const Vec3 v{p.x >= 0 ? box.max.x : box.min.x, p.y >= 0 ? box.max.y : box.min.y,
                     p.z >= 0 ? box.max.z : box.min.z};
        if (p.x * v.x + p.y * v.y + p.z * v.z + p.w < 0) return false;
    }
    return true;
}

bool Frustum::intersectsSwept(const Bounds& box, Vec3 travel) const {
    if (box.empty()) return false;
    for (const Vec4& p : planes_) {
        const Vec3 v{p.x >= 0 ? box.max.x : box.min.x, p.y >= 0 ? box.max.y : box.min.y,
                     p.z >= 0 ? box.max.z : box.min.z};
        const float d = p.x * v.x + p.y * v.y + p.z * v.z + p.w;
        // The hull is behind a plane only when both ends are.
        if (d < 0 && d + glm::dot(Vec3(p), travel) < 0) return false;
    }
    return true;
}

}  // namespace engine::gl
