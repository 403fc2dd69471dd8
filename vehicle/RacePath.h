#pragma once
#include <cstddef>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Component.h"

namespace engine {
class Transform;
}

namespace vehicle {

// The racing line of a race scene: ordered waypoints along the track centre. Indices passed to the
// queries wrap around on a closed path and clamp to the last waypoint on an open one. Distances are
// measured on the ground plane (x, z).
class RacePath : public engine::Component {
public:
    std::vector<engine::Transform*> waypoints;
    bool closed = true;
    // Drivable half width either side of the line (tarmac, not kerbs or run-off): how far a driver may
    // move off the line to pass.
    float halfWidth = 5.f;

    // At least two waypoints and none of them null: what a driver needs to follow the path.
    bool usable() const;
    size_t size() const { return waypoints.size(); }
    engine::Vec3 point(size_t i) const;  // origin for an empty path or a null waypoint
    size_t next(size_t i) const;         // stays on the last waypoint of an open path
    size_t previous(size_t i) const;     // stays on the first waypoint of an open path
    // Unit direction from waypoint i toward the next one, on the ground plane.
    engine::Vec3 direction(size_t i) const;
    float segmentLength(size_t i) const;  // from i to next(i)
    float length() const;                 // the whole path, with the closing segment when closed
    size_t nearestIndex(engine::Vec3 p) const;
    // The segment (named by its first waypoint) closest to p.
    size_t nearestSegment(engine::Vec3 p) const;
    // Where p projects on segment i: 0 at its start, 1 at its end (not clamped).
    float segmentParameter(size_t i, engine::Vec3 p) const;
    // Number of segments: size() when closed, size() - 1 when open.
    size_t segmentCount() const;
};

}  // namespace vehicle
