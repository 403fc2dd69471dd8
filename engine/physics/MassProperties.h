#pragma once
#include <btBulletDynamicsCommon.h>

#include <optional>
#include <vector>

#include "engine/base/Math.h"
#include "engine/physics/Desc.h"

namespace engine::phys {

struct MassPart {
    const btCollisionShape* shape;
    btTransform local;  // in the body frame
    float volume;
};

// The centre-of-mass frame of a body (origin at the centre of mass, axes along the principal axes of
// inertia, both in the body frame) and the principal moments per kilogram. Mass is spread over the
// parts by volume.
struct MassFrame {
    btTransform principal;
    btVector3 unitInertia;
};

MassFrame computeMassFrame(const std::vector<MassPart>& parts, const std::optional<Vec3>& centerOfMass);

float shapeVolume(const ShapeGeometry& g);

}  // namespace engine::phys
