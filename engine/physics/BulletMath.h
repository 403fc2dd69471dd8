/*
 * Converts vectors, rotations and poses between glm and Bullet component by component, and tests
 * values for NaN and infinity.
 */
#pragma once
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "engine/base/Math.h"

// Conversions between the engine's glm vocabulary and Bullet's. Internal to engine/physics.
namespace engine::phys {

inline btVector3 toBt(Vec3 v) {
    return {v.x, v.y, v.z};
}
// The casts narrow btScalar, which is double in double-precision builds of Bullet.
inline Vec3 toVec3(const btVector3& v) {
    return {float(v.x()), float(v.y()), float(v.z())};
}
inline btQuaternion toBt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
// Quat's constructor takes w first while btQuaternion's takes it last; mixing them up gives a
// different rotation.
inline Quat toQuat(const btQuaternion& q) {
    return Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
}
inline btTransform toBt(Vec3 p, Quat q) {
    return btTransform(toBt(q), toBt(p));
}

inline bool isFinite(float f) {
    return std::isfinite(f);
}
inline bool isFinite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool isFinite(Quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace engine::phys
