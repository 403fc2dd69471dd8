/*
 * Checks the lane graph of generated cities: its size and connectivity, where the lanes lie, how
 * they join at crossings, and the queries for nearest points and random routes. A lane has a start
 * node and an end node; an Along edge links the two, and turn edges lead from a lane's end to the
 * start of another across a crossing. Most tests build a small city and hold its graph against the
 * streets and crossings it came from. The last two feed in bad ids and damaged crossing arms, and
 * expect a log message and a harmless result.
 */
#include "city/LaneGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "city/CityGenerator.h"
#include "engine/base/Log.h"

namespace city {
namespace {

using engine::Log;
using engine::LogLevel;
using engine::Vec2;
using engine::Vec3;

// For a heading on the ground plane: +X (1, 0, 0) gives (0, 0, -1), so the right-hand side of +X
// is -Z. The length is kept, so a unit heading gives a unit result.
Vec3 rightOf(const Vec3& d) {
    return {d.z, 0, -d.x};
}

// Parameters not set here keep their defaults, the seed included, so equal arguments describe the
// same city.
CityLayout smallCity(int bx, int bz, int lanes) {
    CityParams p;
    p.blocksX = bx;
    p.blocksZ = bz;
    p.lanesPerDirection = lanes;
    p.blockSize = 40;
    return generateCity(p);
}

// Nodes reached from node 0 following edges forwards (or backwards).
size_t reachable(const LaneGraph& g, bool backwards) {
    // Built from the edge list alone, so the search does not lean on the graph's own outgoing()
    // lists.
    std::vector<std::vector<int>> next(g.nodes().size());
    for (const LaneEdge& e : g.edges()) {
        next[size_t(backwards ? e.to : e.from)].push_back(backwards ? e.from : e.to);
    }
    std::vector<bool> seen(g.nodes().size(), false);
    std::vector<int> stack{0};
    // Nodes are marked when pushed, not when popped, so one reached over several edges is stacked
    // and counted once. The graph must have at least one node.
    seen[0] = true;
    size_t count = 1;
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        for (int m : next[size_t(n)]) {
            if (!seen[size_t(m)]) seen[size_t(m)] = true, ++count, stack.push_back(m);
        }
    }
    return count;
}

// Index of the first crossing whose area holds p on the ground plane, or -1 if there is none. The
// small margin accepts lane ends that lie right on a crossing's border.
int crossingAt(const CityLayout& city, const Vec3& p) {
    for (size_t c = 0; c < city.crossings.size(); ++c) {
        if (city.crossings[c].area().contains({p.x, p.z}, 1e-3f)) return int(c);
    }
    return -1;
}

TEST(LaneGraph, EveryLaneEndReachesEveryOther) {
    struct Case {
        int bx, bz, lanes;
    };
    for (const Case c :
         {Case{1, 1, 1}, Case{1, 1, 2}, Case{1, 3, 3}, Case{3, 2, 2}, Case{2, 2, 4}, Case{8, 8, 2}}) {
        // The 8 by 8 case takes the default parameters instead of smallCity, so the counts below
        // also pin those defaults to 8 by 8 blocks with 2 lanes.
        const CityLayout city = c.bx == 8 ? generateCity(CityParams{}) : smallCity(c.bx, c.bz, c.lanes);
        const LaneGraph& g = city.laneGraph;
        // Block sides along X plus those along Z. For 3 by 2 blocks that is 3 * 3 + 2 * 4 = 17
        // streets; with 2 lanes per direction, 68 lanes and 136 nodes.
        const size_t streets = size_t(c.bx * (c.bz + 1) + c.bz * (c.bx + 1));
        ASSERT_EQ(g.lanes().size(), streets * 2 * size_t(c.lanes));
        ASSERT_EQ(g.nodes().size(), 2 * g.lanes().size());
        // Node 0 reaching all nodes forwards, and all nodes reaching it (the backwards search),
        // together mean that any node can reach any other by way of node 0.
        EXPECT_EQ(reachable(g, false), g.nodes().size()) << c.bx << "x" << c.bz << " lanes " << c.lanes;
        EXPECT_EQ(reachable(g, true), g.nodes().size()) << c.bx << "x" << c.bz << " lanes " << c.lanes;
    }
}

TEST(LaneGraph, LanesKeepToTheRightOfTheCentreLine) {
    const CityLayout city = smallCity(2, 2, 3);
    for (const Lane& lane : city.laneGraph.lanes()) {
        const Street& s = city.streets[size_t(lane.street)];
        // A lane against the street's direction starts at the street's end, so the offset is
        // measured from there.
        const Vec3 fromCentre = lane.start - (lane.forward ? s.start : s.end);
        // Projecting on the right-hand side gives a positive offset for both directions of travel.
        // With 3 lanes, index 0 is expected 2.5 lane widths out and index 2 half a width.
        const float offset = glm::dot(fromCentre, rightOf(lane.direction));
        // Kerbside lane (index 0) outermost, each lane a lane width further in.
        EXPECT_NEAR(offset, city.params.laneWidth * (float(s.lanesPerDirection - lane.index) - 0.5f), 1e-3f);
        EXPECT_NEAR(glm::dot(lane.direction, s.direction()), lane.forward ? 1.f : -1.f, 1e-5f);
        EXPECT_NEAR(lane.length, s.length(), 1e-3f);
    }
}

// Each connection joins a lane ending at a crossing to a lane starting there, and its kind matches
// the change of heading; U-turns only where a crossing lacks an arm.
TEST(LaneGraph, ConnectionsMatchTheirTurnsAndStayInTheirCrossing) {
    const CityLayout city = smallCity(3, 2, 2);
    const LaneGraph& g = city.laneGraph;
    std::set<int> uTurnCrossings;
    for (size_t i = 0; i < g.edges().size(); ++i) {
        const LaneEdge& e = g.edges()[i];
        const LaneNode& from = g.nodes()[size_t(e.from)];
        const LaneNode& to = g.nodes()[size_t(e.to)];
        // These edges run the length of one lane and turn nowhere, so the crossing checks below do
        // not apply to them.
        if (e.turn == Turn::Along) {
            EXPECT_EQ(from.lane, to.lane);
            EXPECT_FALSE(from.atEnd);
            EXPECT_NEAR(e.length, g.lanes()[size_t(from.lane)].length, 1e-3f);
            continue;
        }
        ASSERT_TRUE(from.atEnd && !to.atEnd);
        const Lane& in = g.lanes()[size_t(from.lane)];
        const Lane& out = g.lanes()[size_t(to.lane)];
        const int crossing = in.crossingAtEnd;
        EXPECT_EQ(crossingAt(city, out.start), crossing);
        // The halfway point is where a curved turn would show that it swings out of the crossing.
        EXPECT_EQ(crossingAt(city, g.pointOnEdge(int(i), 0.5f)), crossing);
        EXPECT_NEAR(glm::distance(g.pointOnEdge(int(i), 0), in.end), 0, 1e-4f);
        EXPECT_NEAR(glm::distance(g.pointOnEdge(int(i), 1), out.start), 0, 1e-4f);
        // A path between two points cannot be shorter than the straight line, less a little for
        // rounding.
        EXPECT_GE(e.length, glm::distance(in.end, out.start) - 1e-3f);
        // With unit headings on a square grid, straight is 1 ahead and -1 back, while right is 1
        // for a right turn and -1 for a left one.
        const float straight = glm::dot(in.direction, out.direction);
        const float right = glm::dot(rightOf(in.direction), out.direction);
        switch (e.turn) {
            case Turn::Straight:
                EXPECT_NEAR(straight, 1, 1e-5f);
                break;
            case Turn::Right:
                EXPECT_NEAR(right, 1, 1e-5f);
                break;
            case Turn::Left:
                EXPECT_NEAR(right, -1, 1e-5f);
                break;
            case Turn::UTurn:
                EXPECT_NEAR(straight, -1, 1e-5f);
                EXPECT_EQ(in.street, out.street);
                EXPECT_LT(city.crossings[size_t(crossing)].armCount(), 4);
                uTurnCrossings.insert(crossing);
                break;
            // Already skipped above; listed so that the switch names this value too.
            case Turn::Along:
                break;
        }
    }
    // The other half of the rule: a crossing short of an arm must have a U-turn, and one with four
    // arms must not.
    for (size_t c = 0; c < city.crossings.size(); ++c) {
        EXPECT_EQ(uTurnCrossings.count(int(c)) == 1, city.crossings[c].armCount() < 4) << c;
    }
}

TEST(LaneGraph, ChoicesAtAFourWayCrossing) {
    const CityLayout city = smallCity(2, 2, 2);
    const LaneGraph& g = city.laneGraph;
    // Crossings are numbered row by row, blocksX + 1 to a row: 1 * 3 + 1 = 4.
    const int centre = 4;  // grid node (1, 1)
    ASSERT_EQ(city.crossings[centre].armCount(), 4);
    int checked = 0;
    for (size_t l = 0; l < g.lanes().size(); ++l) {
        const Lane& lane = g.lanes()[l];
        if (lane.crossingAtEnd != centre) continue;
        // A multiset, because two edges of the same turn must count as two.
        std::multiset<Turn> turns;
        std::set<int> straightTo, turnTo;
        for (int e : g.choicesAfter(int(l))) {
            const LaneEdge& edge = g.edges()[size_t(e)];
            turns.insert(edge.turn);
            const int index = g.lanes()[size_t(g.laneOf(edge.to))].index;
            (edge.turn == Turn::Straight ? straightTo : turnTo).insert(index);
        }
        // Straight on into either lane; right turns from the kerbside lane, left turns from the inner
        // one, each into either lane of the side street.
        const Turn turn = lane.index == 0 ? Turn::Right : Turn::Left;
        EXPECT_EQ(turns, (std::multiset<Turn>{Turn::Straight, Turn::Straight, turn, turn})) << "lane " << l;
        EXPECT_EQ(straightTo, (std::set<int>{0, 1}));
        EXPECT_EQ(turnTo, (std::set<int>{0, 1}));
        ++checked;
    }
    // Four arms with two incoming lanes each; this also fails if the loop matched no lane at all.
    EXPECT_EQ(checked, 8);
    EXPECT_TRUE(g.choicesAfter(-1).empty());
    EXPECT_TRUE(g.choicesAfter(int(g.lanes().size())).empty());
}

TEST(LaneGraph, NearestLanePoint) {
    const CityLayout city = smallCity(2, 2, 2);
    const LaneGraph& g = city.laneGraph;
    const float w = city.params.laneWidth;
    // A lane along +X on the bottom street: its right-hand side is -Z.
    const auto it = std::find_if(g.lanes().begin(), g.lanes().end(), [&](const Lane& l) {
        // Crossing 0 can start streets along both axes, and each has lanes both ways; the test on
        // x keeps the lane heading +X.
        return l.index == 0 && l.direction.x > 0.5f && city.streets[size_t(l.street)].fromCrossing == 0;
    });
    ASSERT_NE(it, g.lanes().end());
    const Lane& lane = *it;
    const int id = int(it - g.lanes().begin());
    const Vec3 mid = (lane.start + lane.end) * 0.5f;
    struct Case {
        const char* name;
        Vec3 query;
        int lane;  // -1: do not check
        float along, distance;
    };
    // Height does not count: 12 m above the lane is still distance 0. Moving 3 m on and 0.4 w
    // sideways changes along by 3 and distance to 0.4 w, as distance is measured square to the
    // lane. Before the start, along stops at 0 and another lane may be as near, so just the
    // distance is compared.
    const Case cases[] = {
        {"on the centre line", mid, id, lane.length / 2, 0},
        {"above the road", mid + Vec3{0, 12, 0}, id, lane.length / 2, 0},
        {"towards the kerb", mid + Vec3{3, 0, -0.4f * w}, id, lane.length / 2 + 3, 0.4f * w},
        {"out on the sidewalk", mid + Vec3{0, 0, -2.5f * w}, id, lane.length / 2, 2.5f * w},
        {"before the lane's start", lane.start + Vec3{-1, 0, 0}, -1, 0, 1},
    };
    for (const Case& c : cases) {
        const auto p = g.nearest(c.query);
        ASSERT_TRUE(p) << c.name;
        if (c.lane >= 0) {
            EXPECT_EQ(p->lane, c.lane) << c.name;
            EXPECT_NEAR(p->along, c.along, 1e-3f) << c.name;
            EXPECT_NEAR(glm::distance(p->direction, lane.direction), 0, 1e-5f) << c.name;
        }
        EXPECT_NEAR(p->distance, c.distance, 1e-3f) << c.name;
        const Lane& got = g.lanes()[size_t(p->lane)];
        EXPECT_NEAR(glm::distance(p->position, got.start + got.direction * p->along), 0, 1e-3f) << c.name;
    }
    // Far outside, the answer is the closest point of the outermost lanes.
    const auto far = g.nearest({5000, 0, 0});
    ASSERT_TRUE(far);
    float maxX = -1e9f;
    for (const Lane& l : g.lanes()) maxX = std::max({maxX, l.start.x, l.end.x});
    // The nearest lane point need not have z = 0, hence the wide tolerance: 10 m sideways at this
    // range adds about 0.01 m.
    EXPECT_NEAR(far->distance, 5000 - maxX, 0.05f);
    // Without lanes there is no nearest point, and the result is empty.
    EXPECT_FALSE(LaneGraph{}.nearest({0, 0, 0}));
}

TEST(LaneGraph, RandomRouteFollowsConnections) {
    const CityLayout city = smallCity(3, 3, 2);
    const LaneGraph& g = city.laneGraph;
    // Start lane, number of lanes and seed. The start lane is part of the 60.
    const std::vector<int> route = g.randomRoute(5, 60, 99);
    ASSERT_EQ(route.size(), 60u);
    EXPECT_EQ(route.front(), 5);
    for (size_t i = 1; i < route.size(); ++i) {
        // Each lane must be entered by an edge offered after the lane before it, so a jump between
        // unconnected lanes fails here.
        const auto choices = g.choicesAfter(route[i - 1]);
        const auto edge = std::find_if(choices.begin(), choices.end(),
                                       [&](int e) { return g.laneOf(g.edges()[size_t(e)].to) == route[i]; });
        ASSERT_NE(edge, choices.end()) << "step " << i;
        // Every crossing offers something other than a U-turn, so a route never takes one.
        EXPECT_NE(g.edges()[size_t(*edge)].turn, Turn::UTurn) << "step " << i;
    }
    EXPECT_EQ(g.randomRoute(5, 60, 99), route);
    EXPECT_NE(g.randomRoute(5, 60, 100), route);
    EXPECT_EQ(g.randomRoute(5, 1, 99), std::vector<int>{5});
}

TEST(LaneGraph, InvalidIdsAreLoggedNotFollowed) {
    const CityLayout city = smallCity(1, 1, 1);
    const LaneGraph& g = city.laneGraph;
    Log::startCapture();
    EXPECT_TRUE(g.randomRoute(-1, 10, 1).empty());
    EXPECT_TRUE(g.randomRoute(int(g.lanes().size()), 10, 1).empty());
    // Ids count from 0, so the number of edges is the first id past the end.
    EXPECT_EQ(g.pointOnEdge(int(g.edges().size()), 0.5f), Vec3{0});
    // One message for each of the two bad start lanes, below and above the range.
    EXPECT_EQ(Log::count("randomRoute"), 2u);
    EXPECT_TRUE(Log::contains(LogLevel::Error, "pointOnEdge"));
    Log::stopCapture();
    EXPECT_TRUE(g.outgoing(-3).empty());
}

TEST(LaneGraph, MalformedCrossingArmsAreSkipped) {
    CityLayout city = smallCity(1, 1, 2);
    city.crossings[0].arms[kArmWest] = 999;  // no such street
    // A valid street id, but that street does not touch crossing 3, so a range check alone would
    // let it through.
    city.crossings[3].arms[kArmNorth] = 0;   // street 0 runs between crossings 0 and 1
    Log::startCapture();
    // Built anew from the damaged arms; city.laneGraph still holds the graph made before the
    // damage and serves as the reference.
    const LaneGraph g = LaneGraph::build(city.streets, city.crossings, city.params.laneWidth);
    EXPECT_EQ(Log::count("LaneGraph::build"), 2u);
    Log::stopCapture();
    // The real arms still connect as before.
    EXPECT_EQ(g.edges().size(), city.laneGraph.edges().size());
}

}  // namespace
}  // namespace city
