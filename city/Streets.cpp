/*
 * Computes ground rectangles, arm counts and arm directions from the layout's centre lines,
 * centres and sizes afresh on each call.
 */
#include "city/Streets.h"

#include <algorithm>

namespace city {

// Widens the centre line only across its axis: an X street from x 0 to 100 at z 0, 8 wide, covers
// z -4 to 4.
Rect Street::road() const {
    const float half = width * 0.5f;
    const engine::Vec2 a{std::min(start.x, end.x), std::min(start.z, end.z)};
    const engine::Vec2 b{std::max(start.x, end.x), std::max(start.z, end.z)};
    if (axis == StreetAxis::AlongX) return {{a.x, a.y - half}, {b.x, b.y + half}};
    return {{a.x - half, a.y}, {b.x + half, b.y}};
}

int Crossing::armCount() const {
    return static_cast<int>(std::count_if(arms.begin(), arms.end(), [](int s) { return s >= 0; }));
}

Rect Crossing::area() const {
    const float half = size * 0.5f;
    return {{center.x - half, center.z - half}, {center.x + half, center.z + half}};
}

Rect Crosswalk::area() const {
    // Horizontal and square to the walk, so p and q become opposite corners; a and b must differ
    // on the ground, or normalize has no direction.
    const engine::Vec3 along = glm::normalize(glm::cross(b - a, engine::Vec3{0, 1, 0})) * halfWidth;
    const engine::Vec3 p = a - along, q = b + along;
    return {{std::min(p.x, q.x), std::min(p.z, q.z)}, {std::max(p.x, q.x), std::max(p.z, q.z)}};
}

engine::Vec3 armDirection(int arm) {
    switch (arm) {
        case kArmEast:
            return {1, 0, 0};
        case kArmNorth:
            return {0, 0, 1};
        case kArmWest:
            return {-1, 0, 0};
        default:
            return {0, 0, -1};
    }
}

}  // namespace city
