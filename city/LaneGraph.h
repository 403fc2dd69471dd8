#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "city/Streets.h"

namespace city {

enum class Turn : uint8_t { Along, Straight, Left, Right, UTurn };

// A directed lane of one street (right-hand traffic). Index 0 is the kerbside lane.
struct Lane {
    int street = -1;
    int index = 0;
    bool forward = true;  // travels from the street's start to its end
    engine::Vec3 start{0};
    engine::Vec3 end{0};
    engine::Vec3 direction{0, 0, 1};
    float length = 0;
    int startNode = -1;
    int endNode = -1;
    int crossingAtEnd = -1;
};

// A lane end. Every lane has two: its start (entered from a crossing) and its end (at a crossing).
struct LaneNode {
    engine::Vec3 position{0};
    int lane = -1;
    bool atEnd = false;
};

// Either the run along a lane (Turn::Along, start node -> end node) or a connection through a
// crossing (end node of one lane -> start node of another), drawn as a quadratic curve through
// `control`.
struct LaneEdge {
    int from = -1;
    int to = -1;
    Turn turn = Turn::Along;
    float length = 0;
    engine::Vec3 control{0};
};

struct LanePoint {
    int lane = -1;
    float along = 0;     // metres from the lane's start
    float distance = 0;  // from the query position, on the ground plane
    engine::Vec3 position{0};
    engine::Vec3 direction{0, 0, 1};
};

class LaneGraph {
public:
    // Lanes for every street; connections through each crossing: straight on (also changing to a
    // neighbouring lane), right turns from the kerbside lane, left turns from the inner lane, and
    // U-turns from the inner lane only where a crossing has fewer than four arms.
    static LaneGraph build(const std::vector<Street>& streets, const std::vector<Crossing>& crossings,
                           float laneWidth);

    const std::vector<Lane>& lanes() const { return lanes_; }
    const std::vector<LaneNode>& nodes() const { return nodes_; }
    const std::vector<LaneEdge>& edges() const { return edges_; }

    // Edge ids leaving a node; empty for an invalid id.
    std::span<const int> outgoing(int node) const;
    // The connections a vehicle may take at the end of `lane` (edge ids); empty for an invalid id.
    std::span<const int> choicesAfter(int lane) const;
    // The lane a node belongs to (the lane an edge enters is laneOf(edge.to)).
    int laneOf(int node) const { return nodes_[static_cast<size_t>(node)].lane; }

    // Closest point on any lane's centre line (ground plane); nullopt when there are no lanes.
    std::optional<LanePoint> nearest(const engine::Vec3& position) const;

    // `laneCount` lanes starting with `startLane`, each reached from the previous by a connection,
    // picked at random (avoiding U-turns while another choice exists). Empty, with a logged error,
    // for an invalid start.
    std::vector<int> randomRoute(int startLane, int laneCount, uint64_t seed) const;

    // Point on an edge at t in [0, 1]; the origin, with a logged error, for an invalid edge.
    engine::Vec3 pointOnEdge(int edge, float t) const;

private:
    int addEdge(int from, int to, Turn turn, engine::Vec3 control);
    void finishAdjacency();

    std::vector<Lane> lanes_;
    std::vector<LaneNode> nodes_;
    std::vector<LaneEdge> edges_;
    std::vector<int> adjacencyStart_;  // per node, into adjacency_; one extra at the end
    std::vector<int> adjacency_;
};

}  // namespace city
