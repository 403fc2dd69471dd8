/*
 * Answers geometric questions about a chain of waypoints, reading their transforms on every call,
 * so a moved waypoint counts at once and no cache needs refreshing. The index helpers settle how
 * closed and open paths end, and the measuring and search code builds on them. Heights are dropped
 * before measuring, so slopes do not lengthen a segment.
 */
#include "vehicle/RacePath.h"

#include <algorithm>
#include <limits>

#include "engine/core/Transform.h"

namespace vehicle {

namespace {
engine::Vec3 flat(engine::Vec3 v) {
    return {v.x, 0.f, v.z};
}
}  // namespace

bool RacePath::usable() const {
    return waypoints.size() >= 2 && std::none_of(waypoints.begin(), waypoints.end(),
                                                 [](const engine::Transform* t) { return t == nullptr; });
}

engine::Vec3 RacePath::point(size_t i) const {
    if (waypoints.empty()) return engine::Vec3(0);
    const size_t n = waypoints.size();
    const engine::Transform* t = waypoints[closed ? i % n : std::min(i, n - 1)];
    return t ? t->position() : engine::Vec3(0);
}

size_t RacePath::next(size_t i) const {
    const size_t n = waypoints.size();
    if (n == 0) return 0;
    if (closed) return (i + 1) % n;
    return std::min(i + 1, n - 1);
}

size_t RacePath::previous(size_t i) const {
    const size_t n = waypoints.size();
    if (n == 0) return 0;
    // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero: with n = 4,
    // i = 0 gives 3.
    if (closed) return (i % n + n - 1) % n;
    return i == 0 ? 0 : std::min(i, n) - 1;
}

size_t RacePath::segmentCount() const {
    const size_t n = waypoints.size();
    if (n < 2) return 0;
    return closed ? n : n - 1;
}

engine::Vec3 RacePath::direction(size_t i) const {
    const engine::Vec3 d = flat(point(next(i)) - point(i));
    const float len = glm::length(d);
    // The last waypoint of an open path is its own next, so the difference is zero there; the
    // fixed +Z avoids dividing by it.
    return len > 1e-4f ? d / len : engine::Vec3(0, 0, 1);
}

float RacePath::segmentLength(size_t i) const {
    return glm::length(flat(point(next(i)) - point(i)));
}

float RacePath::length() const {
    float total = 0.f;
    for (size_t i = 0; i < segmentCount(); ++i) total += segmentLength(i);
    return total;
}

// Ties keep the lower index, and an empty path also gives 0, so check the size before using the
// result.
size_t RacePath::nearestIndex(engine::Vec3 p) const {
    size_t best = 0;
    float bestD = std::numeric_limits<float>::max();
    for (size_t i = 0; i < waypoints.size(); ++i) {
        const engine::Vec3 d = flat(point(i) - p);
        const float d2 = glm::dot(d, d);
        if (d2 < bestD) {
            bestD = d2;
            best = i;
        }
    }
    return best;
}

float RacePath::segmentParameter(size_t i, engine::Vec3 p) const {
    const engine::Vec3 a = flat(point(i));
    const engine::Vec3 ab = flat(point(next(i))) - a;
    const float len2 = glm::dot(ab, ab);
    // Coincident waypoints leave nothing to project on, so the segment counts as already
    // completed.
    if (len2 < 1e-8f) return 1.f;
    return glm::dot(flat(p) - a, ab) / len2;
}

size_t RacePath::nearestSegment(engine::Vec3 p) const {
    size_t best = 0;
    float bestD = std::numeric_limits<float>::max();
    for (size_t i = 0; i < segmentCount(); ++i) {
        // Clamping measures to the segment itself, not its endless line; otherwise a distant
        // segment whose extension runs past p could win.
        const float t = std::clamp(segmentParameter(i, p), 0.f, 1.f);
        const engine::Vec3 a = flat(point(i));
        const engine::Vec3 q = a + (flat(point(next(i))) - a) * t;
        const engine::Vec3 d = flat(p) - q;
        const float d2 = glm::dot(d, d);
        if (d2 < bestD) {
            bestD = d2;
            best = i;
        }
    }
    return best;
}

}  // namespace vehicle
