/*
 * Turns each edge of a lane graph into a run of points with lengths counted from that edge's
 * start, then answers questions about distance, position and heading from those tables. The
 * constructor does the sampling once, so later queries read the stored arrays and edge ids match
 * the graph's own. Points of all edges sit end to end in shared arrays, and a start table with one
 * closing entry marks where each edge begins and ends. The closing function works on the graph
 * alone and thins the connections at a lane's end to one per road and direction.
 */
#include "city/LanePaths.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace city {

using engine::Vec3;

namespace {

Vec3 cubic(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float t) {
    const float u = 1 - t;
    return a * (u * u * u) + b * (3 * u * u * t) + c * (3 * u * t * t) + d * (t * t * t);
}

// A turn through a crossing as a cubic leaving the incoming lane and joining the outgoing one along
// their directions.
struct TurnCurve {
    Vec3 p0, p1, p2, p3;
};

// Builds the four control points from the end nodes and the directions of the two lanes. Node and
// lane ids are used as indices without a check, so the edge must come from this same graph.
TurnCurve turnCurve(const LaneGraph& graph, const LaneEdge& e) {
    const Lane& from = graph.lanes()[static_cast<size_t>(graph.laneOf(e.from))];
    const Lane& to = graph.lanes()[static_cast<size_t>(graph.laneOf(e.to))];
    const Vec3 a = graph.nodes()[static_cast<size_t>(e.from)].position;
    Vec3 b = graph.nodes()[static_cast<size_t>(e.to)].position;
    const Vec3 d0 = from.direction, d1 = to.direction;
    const bool right = e.turn == Turn::Right;
    // The shift is to the left of the outgoing heading: for a lane heading +z it is 2.5 m towards
    // -x. It comes before the legs are measured, so they fit the moved end point.
    if (right && to.index == 0) b += Vec3{-d1.z, 0.f, d1.x} * LanePaths::kRightTurnSwing;
    // The legs to where the two directions meet; parallel lanes (straight on) take a third of the run.
    const float det = d0.x * d1.z - d0.z * d1.x;
    float leg0 = glm::distance(a, b) / 3.f, leg1 = leg0;
    // Solves for where the line through a along d0 crosses the line through b along d1. With a at
    // the origin heading +z and b at x -8, z 8 heading -x, det is 1, t is 8 and both legs are 8 m.
    // Near-parallel directions would divide by almost zero, so they keep the fallback.
    if (std::abs(det) > 1e-3f) {
        const float t = ((b.x - a.x) * d1.z - (b.z - a.z) * d1.x) / det;
        const Vec3 meet = a + d0 * t;
        // The floor keeps both inner control points ahead of a and behind b even when the lines
        // meet on the wrong side, so the curve never starts or ends backwards.
        leg0 = std::max(0.5f, glm::dot(meet - a, d0));
        leg1 = std::max(0.5f, glm::dot(b - meet, d1));
    }
    // Right turns bend late (the corner lies inside them); others follow a near-circle.
    const float k0 = right ? 0.9f : 0.55f, k1 = 0.55f;
    return {a, a + d0 * (leg0 * k0), b - d1 * (leg1 * k1), b};
}

}  // namespace

// Keeps a pointer to the graph, which must outlive this object. The tables are a snapshot and
// don't follow later changes to the graph.
LanePaths::LanePaths(const LaneGraph& graph) : graph_(&graph) {
    const auto& edges = graph.edges();
    laneEdge_.assign(graph.lanes().size(), -1);
    starts_.reserve(edges.size() + 1);
    for (size_t e = 0; e < edges.size(); ++e) {
        // A straight edge adds 2 points and a connection 13, so one of each gives starts 0, 2 and
        // 15.
        starts_.push_back(static_cast<int>(points_.size()));
        const int steps = edges[e].turn == Turn::Along ? 1 : kCurveSteps;
        float run = 0;
        // U-turns keep the graph's wide loop; other connections become turn curves.
        const bool curve = edges[e].turn != Turn::Along && edges[e].turn != Turn::UTurn;
        const TurnCurve tc = curve ? turnCurve(graph, edges[e]) : TurnCurve{};
        for (int i = 0; i <= steps; ++i) {
            const float t = static_cast<float>(i) / steps;
            const Vec3 p =
                curve ? cubic(tc.p0, tc.p1, tc.p2, tc.p3, t) : graph.pointOnEdge(static_cast<int>(e), t);
            if (i > 0) run += glm::distance(points_.back(), p);
            points_.push_back(p);
            cumulative_.push_back(run);
        }
        if (edges[e].turn == Turn::Along) {
            const int lane = graph.laneOf(edges[e].from);
            if (lane >= 0 && static_cast<size_t>(lane) < laneEdge_.size())
                laneEdge_[static_cast<size_t>(lane)] = static_cast<int>(e);
        }
    }
    // The closing entry lets the last edge find its end by the same "next start minus one" rule as
    // the others.
    starts_.push_back(static_cast<int>(points_.size()));
}

float LanePaths::length(int edge) const {
    if (edge < 0 || edge >= edgeCount()) return 0;
    return cumulative_[static_cast<size_t>(starts_[static_cast<size_t>(edge) + 1] - 1)];
}

int LanePaths::alongEdge(int lane) const {
    if (lane < 0 || static_cast<size_t>(lane) >= laneEdge_.size()) return -1;
    return laneEdge_[static_cast<size_t>(lane)];
}

Vec3 LanePaths::pointAt(int edge, float along) const {
    if (edge < 0 || edge >= edgeCount()) return Vec3{0};
    const int first = starts_[static_cast<size_t>(edge)];
    const int last = starts_[static_cast<size_t>(edge) + 1] - 1;
    along = std::clamp(along, 0.f, cumulative_[static_cast<size_t>(last)]);
    for (int i = first; i < last; ++i) {
        const float a = cumulative_[static_cast<size_t>(i)], b = cumulative_[static_cast<size_t>(i) + 1];
        // A stretch of zero length would divide by zero, so it yields its first point instead.
        if (along <= b || i + 1 == last) {
            const float t = b > a ? (along - a) / (b - a) : 0.f;
            return points_[static_cast<size_t>(i)] +
                   (points_[static_cast<size_t>(i) + 1] - points_[static_cast<size_t>(i)]) * t;
        }
    }
    return points_[static_cast<size_t>(first)];
}

Vec3 LanePaths::directionAt(int edge, float along) const {
    if (edge < 0 || edge >= edgeCount()) return Vec3{0, 0, 1};
    const int first = starts_[static_cast<size_t>(edge)];
    const int last = starts_[static_cast<size_t>(edge) + 1] - 1;
    // Needs no clamp: a negative distance stays on the first chord and one past the end stays on
    // the last. The heading is constant along a chord and jumps at the joints.
    int i = first;
    while (i + 1 < last && cumulative_[static_cast<size_t>(i) + 1] < along) ++i;
    const Vec3 d = points_[static_cast<size_t>(i) + 1] - points_[static_cast<size_t>(i)];
    const float len = glm::length(d);
    return len > 1e-5f ? d / len : Vec3{0, 0, 1};
}

EdgeProjection LanePaths::project(int edge, const Vec3& position) const {
    EdgeProjection best;
    if (edge < 0 || edge >= edgeCount()) return best;
    const int first = starts_[static_cast<size_t>(edge)];
    const int last = starts_[static_cast<size_t>(edge) + 1] - 1;
    float bestSq = std::numeric_limits<float>::infinity();
    const engine::Vec2 p{position.x, position.z};
    for (int i = first; i < last; ++i) {
        const Vec3 a3 = points_[static_cast<size_t>(i)], b3 = points_[static_cast<size_t>(i) + 1];
        const engine::Vec2 a{a3.x, a3.z}, b{b3.x, b3.z};
        const engine::Vec2 ab = b - a;
        const float len2 = glm::dot(ab, ab);
        const float t = len2 > 1e-8f ? std::clamp(glm::dot(p - a, ab) / len2, 0.f, 1.f) : 0.f;
        const engine::Vec2 q = a + ab * t;
        const float sq = glm::dot(p - q, p - q);
        // The strict comparison lets the earlier segment win a tie, as at a joint shared by two
        // chords.
        if (sq < bestSq) {
            bestSq = sq;
            const float segLen = std::sqrt(len2);
            const engine::Vec2 dir = segLen > 1e-5f ? ab / segLen : engine::Vec2{0, 1};
            best.along = cumulative_[static_cast<size_t>(i)] + segLen * t;
            best.position = a3 + (b3 - a3) * t;
            best.direction = {dir.x, 0, dir.y};
            // Right of the direction of travel is (dir.z, -dir.x) on the ground.
            best.lateral = glm::dot(p - q, engine::Vec2{dir.y, -dir.x});
        }
    }
    return best;
}

std::vector<int> laneKeepingChoices(const LaneGraph& graph, int lane) {
    std::vector<int> out;
    if (lane < 0 || static_cast<size_t>(lane) >= graph.lanes().size()) return out;
    const auto& lanes = graph.lanes();
    const auto& edges = graph.edges();
    const int from = lanes[static_cast<size_t>(lane)].index;
    auto target = [&](int e) -> const Lane& {
        return lanes[static_cast<size_t>(graph.laneOf(edges[static_cast<size_t>(e)].to))];
    };
    // Lower is better: the same place, else the kerbside lane turning right, the centre lane left.
    auto rank = [&](int e) {
        // A left turn from index 2 onto a road with lanes 0 and 1 ranks them 0 and -1, so lane 1
        // wins. Straight connections without a matching index also take the highest one.
        const Lane& to = target(e);
        if (to.index == from) return -1000;
        return edges[static_cast<size_t>(e)].turn == Turn::Right ? to.index : -to.index;
    };
    for (int e : graph.choicesAfter(lane)) {
        const Lane& to = target(e);
        auto same = std::find_if(out.begin(), out.end(), [&](int o) {
            return target(o).street == to.street && target(o).forward == to.forward;
        });
        // A better connection replaces the earlier one in its slot, so the result keeps the order
        // in which each road and direction was first met.
        if (same == out.end())
            out.push_back(e);
        else if (rank(e) < rank(*same))
            *same = e;
    }
    return out;
}

}  // namespace city
