#pragma once
#include <algorithm>
#include <cmath>

#include "city/CityLayout.h"

namespace city::test {

// An oriented rectangle on the ground plane (x, z), for overlap checks of turned buildings.
struct Footprint {
    engine::Vec2 center{0};
    engine::Vec2 half{0};
    engine::Vec2 axisX{1, 0};  // world direction of the local X axis
    engine::Vec2 axisZ{0, 1};

    static Footprint of(const Building& b) {
        // A yaw about +Y maps local X to (cos, -sin) and local Z to (sin, cos) in (x, z).
        const float c = std::cos(b.yaw), s = std::sin(b.yaw);
        return {{b.center.x, b.center.z}, {b.size.x * 0.5f, b.size.z * 0.5f}, {c, -s}, {s, c}};
    }
    static Footprint of(const Rect& r) { return {r.center(), r.size() * 0.5f}; }

    float radiusAlong(engine::Vec2 axis) const {
        return half.x * std::abs(glm::dot(axisX, axis)) + half.y * std::abs(glm::dot(axisZ, axis));
    }
    bool contains(engine::Vec2 p) const {
        const engine::Vec2 d = p - center;
        return std::abs(glm::dot(d, axisX)) < half.x && std::abs(glm::dot(d, axisZ)) < half.y;
    }
};

// Separating-axis test; touching edges (within `eps`) do not count as overlap.
inline bool overlaps(const Footprint& a, const Footprint& b, float eps = 1e-3f) {
    const engine::Vec2 d = b.center - a.center;
    for (engine::Vec2 axis : {a.axisX, a.axisZ, b.axisX, b.axisZ}) {
        if (std::abs(glm::dot(d, axis)) >= a.radiusAlong(axis) + b.radiusAlong(axis) - eps) return false;
    }
    return true;
}

}  // namespace city::test
