#pragma once
#include "engine/base/Math.h"

namespace engine {
class GameObject;
}

namespace city {

// Ray tests against long Bullet boxes lose precision (a 2 km box is off by decimetres), so no static
// box of the city is longer than this along any axis.
inline constexpr float kMaxColliderEdge = 90.f;

// Adds static BoxColliders to `go` that together fill the box (`center` and `size` in the object's
// frame), cut into equal pieces no longer than `maxEdge` (overlapping by 1 cm at the cuts); at most
// kMaxPiecesPerAxis pieces per axis (beyond that the pieces grow, with a logged error). Returns how many were
// added; a non-finite or non-positive size adds none and is logged. With `piecesAsChildren` every
// piece sits on a child object of its own: the hit of a ray (every wheel, every step) then finds its
// collider's owner among a few components instead of among all the pieces.
int addStaticBoxes(engine::GameObject& go, engine::Vec3 center, engine::Vec3 size,
                   float maxEdge = kMaxColliderEdge, bool piecesAsChildren = false);
inline constexpr int kMaxPiecesPerAxis = 128;

}  // namespace city
