#pragma once
#include <vector>

#include "city/LaneGraph.h"

namespace city {

// Where a point lies along one edge of the lane graph.
struct EdgeProjection {
    float along = 0;    // metres from the edge's start
    float lateral = 0;  // metres right of the centre line (negative: left)
    engine::Vec3 position{0};
    engine::Vec3 direction{0, 0, 1};
};

// The centre lines of a lane graph's edges as polylines with their running lengths: the geometry
// traffic drives along (lanes are straight; connections through crossings are turn curves, cubics
// tangent to the lanes they join, cut into short chords; U-turns keep the graph's loop).
class LanePaths {
public:
    static constexpr int kCurveSteps = 12;
    // A right turn into a kerbside lane passes the sharp kerb corner 1.75 m off, closer than a car can
    // turn round it: its curve comes out of the crossing this far towards the road's centre (heading
    // along the lane) and the car eases back into its lane after it, so neither the body nor the inner
    // wheels ride over the corner. Every other connection ends on the start of the lane it enters.
    static constexpr float kRightTurnSwing = 2.5f;

    explicit LanePaths(const LaneGraph& graph);

    const LaneGraph& graph() const { return *graph_; }
    int edgeCount() const { return static_cast<int>(starts_.size()) - 1; }
    float length(int edge) const;
    // The point `along` metres into the edge (clamped to it) and the direction of travel there.
    engine::Vec3 pointAt(int edge, float along) const;
    engine::Vec3 directionAt(int edge, float along) const;
    // The nearest point of the edge's centre line to `position` (ground plane).
    EdgeProjection project(int edge, const engine::Vec3& position) const;
    // The edge that runs along `lane` (start node to end node); -1 for an invalid lane.
    int alongEdge(int lane) const;

private:
    const LaneGraph* graph_;
    std::vector<int> starts_;  // per edge, into points_/cumulative_; one extra at the end
    std::vector<engine::Vec3> points_;
    std::vector<float> cumulative_;
    std::vector<int> laneEdge_;
};

// The ways on from the end of `lane` that keep a car in its lane: one connection per street and
// direction it can reach, entering the lane of the same place (or, where there is none, the kerbside
// lane for a right turn and the centre lane for a left one), so no car changes lanes in a crossing
// and two cars entering one street from different sides never meet in the same lane. Edge ids.
std::vector<int> laneKeepingChoices(const LaneGraph& graph, int lane);

}  // namespace city
