/*
 * Reduces a body's solid shapes to one centre of mass, principal axes and moments for a mass of 1
 * kg. Volumes become shares that sum to one, which weight the centre and act as part masses in the
 * inertia sum. That sum is then diagonalized, since Bullet keeps a body's local inertia as three
 * moments.
 */
#include "engine/physics/MassProperties.h"

#include <algorithm>
#include <numbers>

#include "engine/physics/BulletMath.h"

namespace engine::phys {

float shapeVolume(const ShapeGeometry& g) {
    constexpr float pi = std::numbers::pi_v<float>;
    switch (g.kind) {
        case ShapeKind::Box:
            return 8 * g.halfExtents.x * g.halfExtents.y * g.halfExtents.z;
        case ShapeKind::Sphere:
            return 4.f / 3 * pi * g.radius * g.radius * g.radius;
        case ShapeKind::Capsule: {
            // A height below 2 * radius leaves no cylinder, so the result is the plain sphere.
            // Radius 0.5 and height 2 give a cylinder of length 1.
            float cylinder = std::max(0.f, g.height - 2 * g.radius);
            return pi * g.radius * g.radius * cylinder + 4.f / 3 * pi * g.radius * g.radius * g.radius;
        }
        case ShapeKind::Convex: {
            // The bounding box: Bullet's hull inertia uses the same approximation.
            Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
            for (const Vec3& p : g.points) {
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            // With no points hi - lo is negative, and the clamp makes the volume 0.
            Vec3 d = glm::max(hi - lo, Vec3(0));
            return d.x * d.y * d.z;
        }
    }
    return 0;
}

MassFrame computeMassFrame(const std::vector<MassPart>& parts, const std::optional<Vec3>& centerOfMass) {
    if (parts.empty()) {
        // No solid shape: behave like a small sphere so the body still integrates sanely.
        btVector3 com = centerOfMass ? toBt(*centerOfMass) : btVector3(0, 0, 0);
        // 0.1 is 2/5 * r^2 for a solid sphere of radius 0.5.
        return {btTransform(btQuaternion::getIdentity(), com), btVector3(0.1f, 0.1f, 0.1f)};
    }
    float totalVolume = 0;
    for (const MassPart& p : parts) totalVolume += p.volume;
    std::vector<btScalar> share(parts.size());
    // Volumes 3 and 1 give shares 0.75 and 0.25. A total of 0 falls back to equal shares instead
    // of dividing by it.
    for (size_t i = 0; i < parts.size(); ++i)
        share[i] = totalVolume > 0 ? parts[i].volume / totalVolume : btScalar(1) / btScalar(parts.size());

    btVector3 com(0, 0, 0);
    if (centerOfMass) {
        com = toBt(*centerOfMass);
    } else {
        for (size_t i = 0; i < parts.size(); ++i) com += parts[i].local.getOrigin() * share[i];
    }

    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (size_t i = 0; i < parts.size(); ++i) {
        btVector3 local;
        parts[i].shape->calculateLocalInertia(share[i], local);
        const btMatrix3x3& r = parts[i].local.getBasis();
        // R * diag * R^T turns the part's inertia from its own axes into the body's.
        btMatrix3x3 own = r.scaled(local) * r.transpose();
        btVector3 d = parts[i].local.getOrigin() - com;
        btScalar d2 = d.length2();
        // Parallel-axis term: d = (2, 0, 0) gives diag(0, 4, 4), so a share of 0.25 adds 1 to the
        // Y and Z moments.
        btMatrix3x3 shift(d2 - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(),  //
                          -d.y() * d.x(), d2 - d.y() * d.y(), -d.y() * d.z(),  //
                          -d.z() * d.x(), -d.z() * d.y(), d2 - d.z() * d.z());
        for (int row = 0; row < 3; ++row) tensor[row] += own[row] + shift[row] * share[i];
    }
    btMatrix3x3 axes;
    // Leaves the moments on the diagonal of tensor and their directions in the columns of axes.
    tensor.diagonalize(axes, btScalar(1e-6), 32);
    btVector3 moments(tensor[0][0], tensor[1][1], tensor[2][2]);
    // A flat or point-like set of parts has a zero moment; keep the solver well conditioned.
    btScalar floor =
        std::max(moments.x(), std::max(moments.y(), moments.z())) * btScalar(1e-3) + btScalar(1e-6);
    for (int k = 0; k < 3; ++k) moments[k] = std::max(moments[k], floor);
    return {btTransform(axes, com), moments};
}

}  // namespace engine::phys
