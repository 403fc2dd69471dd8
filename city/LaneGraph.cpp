/*
 * Turns streets and crossings into a directed graph of lanes and answers questions about it. The
 * build gives each lane two nodes and a straight edge between them, then links lane ends to lane
 * starts at the crossings with curved edges, and last runs finishAdjacency, on which outgoing and
 * the route functions above it depend. Lanes, nodes and edges refer to each other by index. Since
 * only lanes add nodes and their edges come first, lane i has nodes 2i and 2i + 1 and edge i.
 */
#include "city/LaneGraph.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/Random.h"

namespace city {
namespace {

using engine::Vec3;

// The right-hand side of a direction of travel on the ground (+X is right of +Z).
Vec3 rightOf(const Vec3& d) {
    return {d.z, 0, -d.x};
}

// The control point comes second, before the end point. At t = 0.5 the result is a quarter of a,
// half of c and a quarter of b, so the curve goes only halfway towards c.
Vec3 bezier(const Vec3& a, const Vec3& c, const Vec3& b, float t) {
    const float u = 1 - t;
    return a * (u * u) + c * (2 * u * t) + b * (t * t);
}

// Where the line through `a` along `da` meets the line through `b` along `db`; the midpoint when
// they are parallel.
Vec3 meetingPoint(const Vec3& a, const Vec3& da, const Vec3& b, const Vec3& db) {
    const float det = da.x * db.z - da.z * db.x;
    if (std::abs(det) < 1e-6f) return (a + b) * 0.5f;
    // Solves a + da * t = b + db * s for t on the ground plane. From (0, 0) heading +Z to a lane
    // through (5, 7) heading +X, det is -1 and t is 7, which gives the corner (0, 7).
    const float t = ((b.x - a.x) * db.z - (b.z - a.z) * db.x) / det;
    return a + da * t;
}

}  // namespace

int LaneGraph::addEdge(int from, int to, Turn turn, Vec3 control) {
    LaneEdge e;
    e.from = from;
    e.to = to;
    e.turn = turn;
    e.control = control;
    const Vec3 a = nodes_[static_cast<size_t>(from)].position;
    const Vec3 b = nodes_[static_cast<size_t>(to)].position;
    if (turn == Turn::Along) {
        e.length = glm::distance(a, b);
    } else {
        // A curve's length is the sum of 16 chords, so on a bend it comes out slightly short.
        constexpr int kSteps = 16;
        Vec3 prev = a;
        for (int i = 1; i <= kSteps; ++i) {
            const Vec3 p = bezier(a, control, b, static_cast<float>(i) / kSteps);
            e.length += glm::distance(prev, p);
            prev = p;
        }
    }
    edges_.push_back(e);
    return static_cast<int>(edges_.size()) - 1;
}

// Groups edge numbers by start node in one flat array: node i owns adjacency_ from
// adjacencyStart_[i] up to adjacencyStart_[i + 1]. With three nodes and edges starting at 0, 2 and
// 0, the starts become 0, 2, 2, 3 and adjacency_ becomes 0, 2, 1. Counting one slot late makes the
// running sum yield starts rather than ends. It has to run after the last addEdge.
void LaneGraph::finishAdjacency() {
    adjacencyStart_.assign(nodes_.size() + 1, 0);
    for (const LaneEdge& e : edges_) ++adjacencyStart_[static_cast<size_t>(e.from) + 1];
    for (size_t i = 1; i < adjacencyStart_.size(); ++i) adjacencyStart_[i] += adjacencyStart_[i - 1];
    adjacency_.assign(edges_.size(), 0);
    std::vector<int> fill(adjacencyStart_.begin(), adjacencyStart_.end() - 1);
    for (size_t i = 0; i < edges_.size(); ++i) {
        adjacency_[static_cast<size_t>(fill[static_cast<size_t>(edges_[i].from)]++)] = static_cast<int>(i);
    }
}

LaneGraph LaneGraph::build(const std::vector<Street>& streets, const std::vector<Crossing>& crossings,
                           float laneWidth) {
    LaneGraph g;
    // Lane ids per street and direction, kerbside first.
    std::vector<std::vector<int>> forwardLanes(streets.size()), backwardLanes(streets.size());

    auto addLane = [&](int street, int index, bool forward, Vec3 start, Vec3 end, int crossingAtEnd) {
        Lane lane;
        lane.street = street;
        lane.index = index;
        lane.forward = forward;
        lane.start = start;
        lane.end = end;
        lane.length = glm::distance(start, end);
        // A lane of zero length would divide by zero here, so it points to +Z instead.
        lane.direction = lane.length > 0 ? (end - start) / lane.length : Vec3{0, 0, 1};
        lane.crossingAtEnd = crossingAtEnd;
        const int id = static_cast<int>(g.lanes_.size());
        lane.startNode = static_cast<int>(g.nodes_.size());
        g.nodes_.push_back({start, id, false});
        lane.endNode = static_cast<int>(g.nodes_.size());
        g.nodes_.push_back({end, id, true});
        g.lanes_.push_back(lane);
        g.addEdge(lane.startNode, lane.endNode, Turn::Along, (start + end) * 0.5f);
        return id;
    };

    for (size_t s = 0; s < streets.size(); ++s) {
        const Street& st = streets[s];
        const Vec3 right = rightOf(st.direction());
        const int n = st.lanesPerDirection;
        for (int i = 0; i < n; ++i) {
            // Distance from the street's middle line: with two lanes of 3.5 m, lane 0 lies 5.25 m
            // out and lane 1 1.75 m. Backward lanes swap the ends and subtract the offset, which
            // puts them on the right of their own travel.
            const float offset = laneWidth * (static_cast<float>(n - i) - 0.5f);
            const int id = static_cast<int>(s);
            forwardLanes[s].push_back(
                addLane(id, i, true, st.start + right * offset, st.end + right * offset, st.toCrossing));
            backwardLanes[s].push_back(
                addLane(id, i, false, st.end - right * offset, st.start - right * offset, st.fromCrossing));
        }
    }

    for (size_t c = 0; c < crossings.size(); ++c) {
        const Crossing& cross = crossings[c];
        const bool edgeCrossing = cross.armCount() < 4;
        // Arms whose street really ends at this crossing; anything else is left out, with a logged error.
        std::array<bool, 4> usable{};
        for (size_t arm = 0; arm < 4; ++arm) {
            const int s = cross.arms[arm];
            if (s < 0) continue;
            usable[arm] = static_cast<size_t>(s) < streets.size() &&
                          (streets[static_cast<size_t>(s)].fromCrossing == static_cast<int>(c) ||
                           streets[static_cast<size_t>(s)].toCrossing == static_cast<int>(c));
            if (!usable[arm]) {
                engine::Log::error("LaneGraph::build: crossing " + std::to_string(c) + " names street " +
                                   std::to_string(s) + ", which does not end there; arm ignored");
            }
        }
        // Lanes entering and leaving the crossing through each arm, kerbside first.
        auto lanesOf = [&](int arm, bool entering) -> const std::vector<int>& {
            const size_t s = static_cast<size_t>(cross.arms[static_cast<size_t>(arm)]);
            const bool forwardEnters = streets[s].toCrossing == static_cast<int>(c);
            return (forwardEnters == entering) ? forwardLanes[s] : backwardLanes[s];
        };
        auto connect = [&](int fromLane, const std::vector<int>& leaving, int index, Turn turn) {
            if (leaving.empty()) return;
            // An index past the last lane falls back to it, so lane 2 turning into a street of two
            // lanes gets lane 1.
            const int toLane =
                leaving[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(leaving.size()) - 1))];
            const Lane& a = g.lanes_[static_cast<size_t>(fromLane)];
            const Lane& b = g.lanes_[static_cast<size_t>(toLane)];
            Vec3 control = meetingPoint(a.end, a.direction, b.start, b.direction);
            // The lanes of a U-turn run opposite ways, so meetingPoint gives their midpoint and
            // the path would be a straight line across. Moving the control ahead by the crossing's
            // size bends it; the curve reaches half that distance forward.
            if (turn == Turn::UTurn) control = (a.end + b.start) * 0.5f + a.direction * cross.size;
            g.addEdge(a.endNode, b.startNode, turn, control);
        };

        for (int in = 0; in < 4; ++in) {
            if (!usable[static_cast<size_t>(in)]) continue;
            const std::vector<int>& entering = lanesOf(in, true);
            const int n = static_cast<int>(entering.size());
            const Vec3 travel = -armDirection(in);
            const int straightArm = (in + 2) % 4;
            const bool hasStraight = usable[static_cast<size_t>(straightArm)];
            int rightArm = -1, leftArm = -1;
            for (int out = 0; out < 4; ++out) {
                if (out == in || out == straightArm || !usable[static_cast<size_t>(out)]) continue;
                (glm::dot(armDirection(out), rightOf(travel)) > 0 ? rightArm : leftArm) = out;
            }
            const bool bendOnly = !hasStraight && (rightArm < 0) != (leftArm < 0);

            for (int i = 0; i < n; ++i) {
                const int from = entering[static_cast<size_t>(i)];
                // Going on (straight, or round the only bend of a corner): keep or change by one lane.
                const int onArm = hasStraight ? straightArm : (bendOnly ? std::max(rightArm, leftArm) : -1);
                if (onArm >= 0) {
                    const Turn turn =
                        hasStraight ? Turn::Straight : (rightArm >= 0 ? Turn::Right : Turn::Left);
                    const std::vector<int>& leaving = lanesOf(onArm, false);
                    const int last = static_cast<int>(leaving.size()) - 1;
                    for (int j = std::max(0, i - 1); j <= std::min(last, i + 1); ++j) {
                        connect(from, leaving, j, turn);
                    }
                }
                // With a road ahead, only the kerbside lane turns right and only the inner lane left, each
                // into the nearest lane or the one beside it, so that every lane of a side street can be
                // entered. Where the road ends ahead, every lane turns (the right half right, the left half
                // left), keeping its place.
                auto turnInto = [&](int arm, Turn kind) {
                    if (arm < 0 || bendOnly) return;
                    const std::vector<int>& leaving = lanesOf(arm, false);
                    const int m = static_cast<int>(leaving.size());
                    const bool right = kind == Turn::Right;
                    if (!hasStraight) {
                        // Of three lanes, 0 and 1 go right and 2 goes left. A single lane fails 2
                        // * i >= n, and the test for i == n - 1 lets it turn left as well as
                        // right.
                        if (right ? (i == 0 || 2 * i < n) : (i == n - 1 || 2 * i >= n)) {
                            connect(from, leaving, i, kind);
                        }
                        return;
                    }
                    if (i != (right ? 0 : n - 1)) return;
                    connect(from, leaving, right ? 0 : m - 1, kind);
                    // With one lane to enter, the clamp in connect would bring the second index
                    // back to lane 0 and add the same edge twice, doubling its chance in
                    // randomRoute.
                    if (m > 1) connect(from, leaving, right ? 1 : m - 2, kind);
                };
                turnInto(rightArm, Turn::Right);
                turnInto(leftArm, Turn::Left);
                // Where an arm is missing, the inner lane may turn back into the inner lane of its
                // own street, which gives a dead end a way out.
                if (edgeCrossing && i == n - 1) {
                    const std::vector<int>& back = lanesOf(in, false);
                    connect(from, back, static_cast<int>(back.size()) - 1, Turn::UTurn);
                }
            }
        }
    }
    g.finishAdjacency();
    return g;
}

// The numbers are edges, not nodes. The span looks into adjacency_, so it must not outlive the
// graph or a change to it; a node out of range gives an empty span.
std::span<const int> LaneGraph::outgoing(int node) const {
    if (node < 0 || static_cast<size_t>(node) >= nodes_.size()) return {};
    const auto begin = adjacency_.begin() + adjacencyStart_[static_cast<size_t>(node)];
    const auto end = adjacency_.begin() + adjacencyStart_[static_cast<size_t>(node) + 1];
    return {begin, end};
}

std::span<const int> LaneGraph::choicesAfter(int lane) const {
    if (lane < 0 || static_cast<size_t>(lane) >= lanes_.size()) return {};
    return outgoing(lanes_[static_cast<size_t>(lane)].endNode);
}

// Scans all lanes and ignores height, so the distance is the one on the ground plane. A graph
// without lanes gives no result, and on a tie the lower lane number wins.
std::optional<LanePoint> LaneGraph::nearest(const Vec3& position) const {
    std::optional<LanePoint> best;
    float bestSq = std::numeric_limits<float>::infinity();
    const engine::Vec2 p{position.x, position.z};
    for (size_t i = 0; i < lanes_.size(); ++i) {
        const Lane& lane = lanes_[i];
        const engine::Vec2 a{lane.start.x, lane.start.z};
        const engine::Vec2 d{lane.direction.x, lane.direction.z};
        // The direction has length 1, so on a level lane the dot product is the distance along it.
        // For a lane of 100 m from the origin along +Z, the point (3, 120) gives 120, clamped to
        // 100, and a distance of about 20.2 m.
        const float along = std::clamp(glm::dot(p - a, d), 0.0f, lane.length);
        const engine::Vec2 q = a + d * along;
        const engine::Vec2 diff = p - q;
        const float sq = glm::dot(diff, diff);
        if (sq < bestSq) {
            bestSq = sq;
            best =
                LanePoint{static_cast<int>(i), along, 0, lane.start + lane.direction * along, lane.direction};
        }
    }
    if (best) best->distance = std::sqrt(bestSq);
    return best;
}

// The start lane counts, so a laneCount of 1 or less returns just that lane. A route may pass a
// lane again, and it ends early at a lane with no way on. The same graph and seed give the same
// route.
std::vector<int> LaneGraph::randomRoute(int startLane, int laneCount, uint64_t seed) const {
    if (startLane < 0 || static_cast<size_t>(startLane) >= lanes_.size()) {
        engine::Log::error("LaneGraph::randomRoute: no lane " + std::to_string(startLane) + " (graph has " +
                           std::to_string(lanes_.size()) + ")");
        return {};
    }
    engine::Random rng(seed);
    std::vector<int> route{startLane};
    std::vector<int> options;
    while (static_cast<int>(route.size()) < laneCount) {
        options.clear();
        for (int e : choicesAfter(route.back())) {
            if (edges_[static_cast<size_t>(e)].turn != Turn::UTurn) options.push_back(e);
        }
        // U-turns come into play only when the lane offers nothing else.
        if (options.empty()) {
            const auto all = choicesAfter(route.back());
            options.assign(all.begin(), all.end());
        }
        if (options.empty()) break;
        const int e = options[static_cast<size_t>(rng.range(0, static_cast<int>(options.size())))];
        route.push_back(laneOf(edges_[static_cast<size_t>(e)].to));
    }
    return route;
}

// On a turn, t is the curve's parameter and not a share of its length, so equal steps of t need
// not cover equal distances. An unknown edge logs an error and gives the origin.
Vec3 LaneGraph::pointOnEdge(int edge, float t) const {
    if (edge < 0 || static_cast<size_t>(edge) >= edges_.size()) {
        engine::Log::error("LaneGraph::pointOnEdge: no edge " + std::to_string(edge));
        return Vec3{0};
    }
    const LaneEdge& e = edges_[static_cast<size_t>(edge)];
    const Vec3 a = nodes_[static_cast<size_t>(e.from)].position;
    const Vec3 b = nodes_[static_cast<size_t>(e.to)].position;
    t = std::clamp(t, 0.0f, 1.0f);
    if (e.turn == Turn::Along) return a + (b - a) * t;
    return bezier(a, e.control, b, t);
}

}  // namespace city
