#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/Math.h"

namespace scenes {

// The closed centre line of a race track on the ground, with its unit tangents in driving order.
struct TrackOutline {
    std::vector<engine::Vec3> centre;
    std::vector<engine::Vec3> tangent;
    float barrierOffset = 23.f;  // barriers stand this far from the centre line, beyond the borders
};

// Everything round a race track that is only looked at, as one merged mesh under "TrackScenery":
// red and white barriers along both sides (left out where another part of the track runs close),
// a grandstand with its crowd beside the start and a pit building across from it, advertising boards
// on the straights, tyre stacks, trees scattered clear of the road, and a ring of wooded hills that
// hides the end of the ground. No colliders: the borders put a car back before it gets there.
// Deterministic in `seed`.
void addTrackScenery(const TrackOutline& track, uint64_t seed);

}  // namespace scenes
