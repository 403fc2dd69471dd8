/*
 * Finds a drivable path between two positions on the lane graph and returns it as a list of
 * points. Both positions are snapped to their nearest lanes, then an A* search runs from the end
 * node of the start lane to the start node of the goal lane. The result is empty when there is no
 * graph, no lane is found for an end, or the goal can't be reached.
 */
#include "game/missions/CityRoutes.h"

#include <algorithm>
#include <limits>
#include <queue>

CityRoutes::CityRoutes(std::shared_ptr<const city::LaneGraph> lanes) : lanes_(std::move(lanes)) {}

std::vector<engine::Vec3> CityRoutes::route(engine::Vec3 from, engine::Vec3 to) const {
    if (!lanes_) return {};
    const city::LaneGraph& g = *lanes_;
    const auto start = g.nearest(from);
    const auto goal = g.nearest(to);
    if (!start || !goal) return {};
    const city::Lane& startLane = g.lanes()[static_cast<size_t>(start->lane)];
    const city::Lane& goalLane = g.lanes()[static_cast<size_t>(goal->lane)];
    // A goal ahead on the same lane needs no search. One behind the start does: the path must
    // leave by the lane's end and come back in at its start.
    if (start->lane == goal->lane && goal->along >= start->along)
        return {start->position, goal->position, to};

    // From the end of the start lane to the start of the goal lane.
    const int source = startLane.endNode;
    const int sink = goalLane.startNode;
    const size_t n = g.nodes().size();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> cost(n, kInf);
    std::vector<int> via(n, -1);  // edge that reached the node
    const engine::Vec3 aim = g.nodes()[static_cast<size_t>(sink)].position;
    // Straight-line distance to the sink. The route found is the shortest as long as no edge is
    // shorter than the distance between its nodes.
    const auto h = [&](int node) {
        return glm::distance(g.nodes()[static_cast<size_t>(node)].position, aim);
    };
    using Entry = std::pair<float, int>;
    // std::greater puts the smallest estimate on top; the default order would give the largest.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    cost[static_cast<size_t>(source)] = 0.f;
    open.push({h(source), source});
    while (!open.empty()) {
        const auto [f, node] = open.top();
        open.pop();
        if (node == sink) break;
        // A node is pushed again when a cheaper way turns up. If it was queued at cost 50 and then
        // at 40, the later pop of the 50 entry fails this test; the tolerance absorbs rounding
        // from adding and subtracting h.
        if (f - h(node) > cost[static_cast<size_t>(node)] + 1e-3f) continue;  // a stale entry
        for (int e : g.outgoing(node)) {
            const city::LaneEdge& edge = g.edges()[static_cast<size_t>(e)];
            // Clamping keeps costs from falling along a path, so no loop can improve itself
            // endlessly and the source never gets a via edge.
            const float c = cost[static_cast<size_t>(node)] + std::max(edge.length, 0.f);
            if (c < cost[static_cast<size_t>(edge.to)]) {
                cost[static_cast<size_t>(edge.to)] = c;
                via[static_cast<size_t>(edge.to)] = e;
                open.push({c + h(edge.to), edge.to});
            }
        }
    }
    // When source and sink are the same node no edge is needed, so a via of -1 is a valid result
    // there.
    if (source != sink && via[static_cast<size_t>(sink)] < 0) return {};

    std::vector<int> edges;
    // Walks back from the sink along the via edges, hence the reversal afterwards.
    for (int node = sink; node != source;) {
        const int e = via[static_cast<size_t>(node)];
        edges.push_back(e);
        node = g.edges()[static_cast<size_t>(e)].from;
    }
    std::reverse(edges.begin(), edges.end());
    std::vector<engine::Vec3> points{start->position, startLane.end};
    for (int e : edges) {
        const city::LaneEdge& edge = g.edges()[static_cast<size_t>(e)];
        // A turn gets its midpoint as an extra point, so the line follows the bend instead of
        // cutting straight across.
        if (edge.turn != city::Turn::Along) points.push_back(g.pointOnEdge(e, 0.5f));
        points.push_back(g.nodes()[static_cast<size_t>(edge.to)].position);
    }
    points.push_back(goal->position);
    points.push_back(to);
    return points;
}
