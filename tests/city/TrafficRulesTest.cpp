/*
 * Checks the rules that city traffic drives by, from the geometry of single lane edges up to the
 * decision to enter a crossing. The lane tests walk the whole graph of one generated city, which
 * the fixture builds once and both tests only read. The remaining tests need no city: they call
 * followingAccel, signalFor, walkSignalFor and mayEnterJunction with plain values and compare the
 * answers. One of them feeds followingAccel back into a small simulation, so its results add up
 * over a minute of driving.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "city/CityGenerator.h"
#include "city/LanePaths.h"
#include "city/TrafficRules.h"

namespace city {
namespace {

using engine::Vec3;
// As a gap it stands for a road with no car ahead; as the start of a running minimum it lets the
// first sample win.
constexpr float kInf = std::numeric_limits<float>::infinity();

// --- Lane following: the geometry cars drive along. ---

class LanePathsTest : public ::testing::Test {
protected:
    // Generated once for the suite and shared through a static pointer, so a test that changed the
    // layout would change what the next one sees.
    static void SetUpTestSuite() { layout_ = new CityLayout(generateCity(CityParams{})); }
    static void TearDownTestSuite() { delete layout_; }
    static CityLayout* layout_;
};
// A static data member that is not inline needs this definition outside the class, or the link
// fails.
CityLayout* LanePathsTest::layout_ = nullptr;

// Walks each edge from end to end: first where it starts and stops, then whether a point beside it
// projects back to where it was taken. Last comes the lookup from a lane to the edge that runs
// along it.
TEST_F(LanePathsTest, EdgesJoinUpAndProjectBackOntoThemselves) {
    const LaneGraph& g = layout_->laneGraph;
    const LanePaths paths(g);
    ASSERT_EQ(paths.edgeCount(), static_cast<int>(g.edges().size()));
    for (int e = 0; e < paths.edgeCount(); ++e) {
        const LaneEdge& edge = g.edges()[static_cast<size_t>(e)];
        const float len = paths.length(e);
        // The samples below are fractions of this length, so an edge of zero length ends the test
        // here.
        ASSERT_GT(len, 0.f) << e;
        // Ends on the graph's nodes, so the next edge starts where this one stops; only a right turn
        // into a kerbside lane comes out swung towards the road's centre, heading along its lane.
        EXPECT_LT(glm::distance(paths.pointAt(e, 0), g.nodes()[static_cast<size_t>(edge.from)].position),
                  1e-3f);
        // The lane the edge ends in, not the one it came from: its index and heading decide where
        // the end point is expected.
        const Lane& into = g.lanes()[static_cast<size_t>(g.laneOf(edge.to))];
        const bool swung = edge.turn == Turn::Right && into.index == 0;
        // The lane's heading turned a quarter to the left in the ground plane. A lane heading (0,
        // 0, 1) gives (-1, 0, 0), the opposite of the right-hand vector (1, 0, 0) used further
        // down.
        const Vec3 towardsCentre{-into.direction.z, 0, into.direction.x};
        const Vec3 end = g.nodes()[static_cast<size_t>(edge.to)].position +
                         towardsCentre * (swung ? LanePaths::kRightTurnSwing : 0.f);
        EXPECT_LT(glm::distance(paths.pointAt(e, len), end), 1e-3f) << e;
        if (edge.turn != Turn::UTurn) {
            // Both directions have length one, so a dot product above 0.99 means the edge leaves
            // within about 8 degrees of the lane's heading.
            EXPECT_GT(glm::dot(paths.directionAt(e, len), into.direction), 0.99f) << e;
        }
        // (A U-turn's tight apex folds the offset line over; those only serve dead ends.)
        if (edge.turn == Turn::UTurn) continue;
        for (float t : {0.1f, 0.5f, 0.9f}) {
            const Vec3 p = paths.pointAt(e, len * t);
            // Built from the edge's own heading at that place, so on a bend the offset stays
            // square to the curve.
            const Vec3 right{paths.directionAt(e, len * t).z, 0, -paths.directionAt(e, len * t).x};
            // A point 1 m right of the centre line projects back to its place, 1 m right.
            const EdgeProjection pr = paths.project(e, p + right * 1.f);
            // The allowance along the edge grows with its length: 20 m gives 0.05 * 20 + 0.05 =
            // 1.05 m. The sideways distance below gets a fixed 5 cm.
            EXPECT_NEAR(pr.along, len * t, 0.05f * len + 0.05f) << e;
            EXPECT_NEAR(pr.lateral, 1.f, 0.05f) << e;
        }
    }
    // Each lane must have an edge of its own that runs along it, found from the lane's index and
    // starting on a node of that same lane.
    for (size_t lane = 0; lane < g.lanes().size(); ++lane) {
        const int e = paths.alongEdge(static_cast<int>(lane));
        ASSERT_GE(e, 0);
        EXPECT_EQ(g.edges()[static_cast<size_t>(e)].turn, Turn::Along);
        EXPECT_EQ(g.laneOf(g.edges()[static_cast<size_t>(e)].from), static_cast<int>(lane));
    }
    // An index of -1 is answered, not looked up: no edge, and a length of zero.
    EXPECT_EQ(paths.alongEdge(-1), -1);
    EXPECT_EQ(paths.length(-1), 0.f);
}

// laneKeepingChoices narrows the ways on from a lane to those a car takes without changing its
// place. The test holds the result against the full list from choicesAfter: a subset, never empty
// when there is a way on, and at most one per street and direction.
TEST_F(LanePathsTest, CarsKeepTheirLaneThroughCrossings) {
    const LaneGraph& g = layout_->laneGraph;
    int straightOn = 0, turns = 0;
    for (size_t i = 0; i < g.lanes().size(); ++i) {
        const Lane& from = g.lanes()[i];
        const auto all = g.choicesAfter(static_cast<int>(i));
        const std::vector<int> keep = laneKeepingChoices(g, static_cast<int>(i));
        if (!all.empty()) {
            EXPECT_FALSE(keep.empty()) << "lane " << i << " has ways on";
        }
        for (size_t a = 0; a < keep.size(); ++a) {
            const int e = keep[a];
            // The filter may drop choices but not invent them.
            EXPECT_NE(std::find(all.begin(), all.end(), e), all.end());
            const LaneEdge& edge = g.edges()[static_cast<size_t>(e)];
            const Lane& to = g.lanes()[static_cast<size_t>(g.laneOf(edge.to))];
            // Starting at a + 1 compares each pair once and keeps a choice from being compared
            // with itself.
            for (size_t b = a + 1; b < keep.size(); ++b) {
                const Lane& other =
                    g.lanes()[static_cast<size_t>(g.laneOf(g.edges()[static_cast<size_t>(keep[b])].to))];
                // A street and its direction together name one side of a road. Two choices into
                // the same side would differ only by lane, which is what the filter has to settle.
                EXPECT_FALSE(other.street == to.street && other.forward == to.forward)
                    << "one choice per street";
            }
            if (edge.turn == Turn::Straight) {
                EXPECT_EQ(to.index, from.index) << "straight on stays in its lane";
                ++straightOn;
            } else if (edge.turn == Turn::Right || edge.turn == Turn::Left) {
                // The same place where the street has it (corners, T-junctions), else the nearest lane.
                const int n = layout_->params.lanesPerDirection;
                // The fallback is the lane on the side of the turn: index 0 for a right turn, n -
                // 1 for a left one. With three lanes, a right turn from index 2 may end in 2 or 0,
                // but not in 1.
                EXPECT_TRUE(to.index == from.index || to.index == (edge.turn == Turn::Right ? 0 : n - 1));
                ++turns;
            }
        }
    }
    // The checks above sit inside conditions, so these floors make sure that the city really
    // offered enough crossings to test.
    EXPECT_GT(straightOn, 100);
    EXPECT_GT(turns, 100);
}

// --- Car following. ---

TEST(CarFollowingTest, AcceleratesOnAFreeRoadAndHoldsTheDesiredSpeed) {
    // The arguments are own speed, desired speed, gap to the car ahead and that car's speed. With
    // an infinite gap only the first two should matter.
    EXPECT_GT(followingAccel(0.f, 14.f, kInf, 0.f), 1.f);
    EXPECT_NEAR(followingAccel(14.f, 14.f, kInf, 0.f), 0.f, 1e-4f);
    EXPECT_LT(followingAccel(18.f, 14.f, kInf, 0.f), 0.f) << "too fast: slows";
}

// Shrinks the gap to a standing car at a steady 12 m/s and expects each answer to be lower than
// the one before.
TEST(CarFollowingTest, BrakesHarderTheCloserItGetsToAStoppedCar) {
    float last = 1.f;
    for (float gap : {60.f, 40.f, 25.f, 15.f, 8.f, 4.f}) {
        const float a = followingAccel(12.f, 14.f, gap, 0.f);
        // Once braking reaches the hardBrake limit it cannot fall further, so equal values are
        // accepted there and nowhere else.
        EXPECT_TRUE(a < last || a == -FollowingParams{}.hardBrake) << gap;
        last = a;
    }
    EXPECT_LE(last, -FollowingParams{}.comfortBrake);
    // A gap of zero at 50 m/s is the extreme input: an infinite or NaN result would fail this
    // comparison too.
    EXPECT_GE(followingAccel(50.f, 14.f, 0.f, 0.f), -FollowingParams{}.hardBrake)
        << "never beyond a hard stop";
    EXPECT_LE(followingAccel(0.f, 14.f, FollowingParams{}.minGap, 0.f), 0.f) << "standing at the minimum gap";
}

// A queue behind a car that brakes to a stop from city speed: the follower keeps its distance and
// stops behind it, then follows when it drives off again.
TEST(CarFollowingTest, AFollowerStopsBehindAndPullsAwayWithTheCarAhead) {
    // Both positions refer to the same point on each car, so the first gap is about 40 - 4.5 =
    // 35.5 m.
    float leader = 40.f, leaderV = 14.f;
    float follower = 0.f, followerV = 14.f;
    const float dt = 0.02f, length = 4.5f;
    float closest = kInf;
    // 3000 steps of 0.02 s make 60 s, enough for the cruise, the stop, the wait and the drive
    // away.
    for (int step = 0; step < 3000; ++step) {
        const float t = static_cast<float>(step) * dt;
        // The leader cruises for 10 s, then brakes at 4 m/s², which takes it from 14 m/s to rest
        // in 3.5 s. The clamp below holds it at zero until 30 s, when it pulls away and is back at
        // 14 m/s after a little over 9 s.
        const float leaderA = t < 10.f ? 0.f : (t < 30.f ? -4.f : 1.5f);
        leaderV = std::clamp(leaderV + leaderA * dt, 0.f, 14.f);
        leader += leaderV * dt;
        const float gap = leader - follower - length;
        closest = std::min(closest, gap);
        const float a = followingAccel(followerV, 14.f, gap, leaderV);
        // Braking still asked for at standstill must not turn into reversing.
        followerV = std::max(0.f, followerV + a * dt);
        follower += followerV * dt;
        // The leader has stood since 13.5 s, so by 25 s the follower has had more than 11 s to
        // come to rest.
        if (t > 25.f && t < 30.f) {
            EXPECT_LT(followerV, 0.3f) << "stopped behind it at " << t;
        }
    }
    EXPECT_GT(closest, 1.5f);
    EXPECT_GT(followerV, 10.f) << "back up to speed after it pulled away";
}

// --- The rule at crossings. ---

TEST(SignalTest, TheAxesTakeTurnsWithRedBothWaysBetween) {
    const SignalTiming t;
    int bothGreen = 0, allRed = 0;
    // Three whole cycles in steps of 0.1 s pass through each change of phase several times,
    // including the wrap from one cycle to the next.
    for (double time = 0; time < 3 * t.cycle(); time += 0.1) {
        const SignalState x = signalFor(0, time, 0.f, t), z = signalFor(1, time, 0.f, t);
        // A comparison adds 0 or 1, so the counter holds the number of samples in which both axes
        // could have cars driving in.
        bothGreen += x == SignalState::Green && z == SignalState::Green;
        bothGreen += x == SignalState::Amber && z == SignalState::Green;
        bothGreen += x == SignalState::Green && z == SignalState::Amber;
        // The axis that is ending its turn reports AllRed while the other still reports Red, so
        // both pairings are needed to find the pause after either axis.
        allRed += (x == SignalState::AllRed && z == SignalState::Red) ||
                  (z == SignalState::AllRed && x == SignalState::Red);
    }
    EXPECT_EQ(bothGreen, 0);
    EXPECT_GT(allRed, 0);
    // One cycle step by step: axis 0 has green for t.green, then amber and all red share
    // t.clearance, and only then does axis 1 get its green.
    EXPECT_EQ(signalFor(0, 0.5, 0.f, t), SignalState::Green);
    EXPECT_EQ(signalFor(1, 0.5, 0.f, t), SignalState::Red);
    EXPECT_EQ(signalFor(0, t.green + 0.5, 0.f, t), SignalState::Amber);
    EXPECT_EQ(signalFor(0, t.green + t.clearance - 0.5, 0.f, t), SignalState::AllRed);
    EXPECT_EQ(signalFor(1, t.green + t.clearance + 0.5, 0.f, t), SignalState::Green);
    // An offset shifts the same cycle; a time before zero is no different.
    EXPECT_EQ(signalFor(1, 0.5, t.green + t.clearance, t), SignalState::Green);
    // Half a second into the cycle before zero. A bare fmod would keep the minus sign here, so the
    // time has to be wrapped into the positive range.
    EXPECT_EQ(signalFor(0, -t.cycle() + 0.5, 0.f, t), SignalState::Green);
}

// People cross a street only while its cars are at red; the walk stops early enough that someone who
// steps off at its last moment is over before the cars get their green.
TEST(SignalTest, TheWalkRunsWithTheTrafficAlongsideAndEndsBeforeTheCrossedStreetsGreen) {
    const SignalTiming t;
    // The walk stops walkEndsEarly before the green alongside runs out, and the clearance follows
    // before the crossed street may go, so the two add up.
    const float crossing = t.walkEndsEarly + t.clearance;  // the time a walker has after the walk ends
    float walkSeconds = 0;
    for (int axis = 0; axis < 2; ++axis) {
        // Reset for each axis, so that the total checked below belongs to one crossing only.
        walkSeconds = 0;
        for (double time = 0; time < 2 * t.cycle(); time += 0.05) {
            const WalkSignal w = walkSignalFor(axis, time, 0.f, t);
            if (w != WalkSignal::Walk) continue;
            // Each sample stands for the 0.05 s until the next one, which turns the count into
            // seconds.
            walkSeconds += 0.05f;
            ASSERT_EQ(signalFor(axis, time, 0.f, t), SignalState::Red) << "the crossed street has red";
            ASSERT_EQ(signalFor(1 - axis, time, 0.f, t), SignalState::Green) << "the traffic alongside goes";
            // From any moment of the walk the crossed street stays red for the time to get over.
            for (double ahead = 0; ahead < crossing - 0.05; ahead += 0.1)
                ASSERT_EQ(signalFor(axis, time + ahead, 0.f, t), SignalState::Red) << time << " + " << ahead;
        }
        // The loop covers two cycles, hence the factor of two; 0.2 s allows for four samples lost
        // or gained at the edges.
        EXPECT_NEAR(walkSeconds, 2.f * (t.green - t.walkEndsEarly), 0.2f) << "once a cycle, for a while";
    }
    EXPECT_EQ(walkSignalFor(0, 0.5, 0.f, t), WalkSignal::DontWalk) << "its cars have green";
    EXPECT_EQ(walkSignalFor(0, t.green + 1.0, 0.f, t), WalkSignal::DontWalk) << "and amber";
    EXPECT_EQ(walkSignalFor(1, 0.5, 0.f, t), WalkSignal::Walk);
    // Half a second after the walk ends the light says Clearing, although the cars alongside still
    // have green. It says the same into their amber, as the next line shows.
    EXPECT_EQ(walkSignalFor(1, t.green - t.walkEndsEarly + 0.5, 0.f, t), WalkSignal::Clearing);
    EXPECT_EQ(walkSignalFor(1, t.green + 0.5, 0.f, t), WalkSignal::Clearing);
    EXPECT_EQ(walkSignalFor(0, t.green + t.clearance + 0.5, 0.f, t), WalkSignal::Walk);
}

// A table of situations for one driver. Rows that give opposite answers often differ in a single
// field, which shows the field that decides.
TEST(JunctionRuleTest, WhoMayEnter) {
    using S = SignalState;
    struct Case {
        const char* what;
        JunctionQuery q;
        bool go;
    };
    // Starts from a default JunctionQuery and lets the row change only the fields it is about. The
    // first row changes nothing, so it also pins the defaults: green, straight on and nothing in
    // the way.
    auto with = [](auto f) {
        JunctionQuery q;
        f(q);
        return q;
    };
    const Case cases[] = {
        {"green, straight on", with([](JunctionQuery&) {}), true},
        {"red", with([](JunctionQuery& q) { q.signal = S::Red; }), false},
        {"amber, straight on", with([](JunctionQuery& q) { q.signal = S::Amber; }), false},
        {"all red, straight on", with([](JunctionQuery& q) { q.signal = S::AllRed; }), false},
        {"green, cross traffic still inside", with([](JunctionQuery& q) { q.crossTrafficInside = true; }),
         false},
        {"green, no room after the crossing", with([](JunctionQuery& q) { q.exitBlocked = true; }), false},
        {"green, left, lanes clear", with([](JunctionQuery& q) { q.leftTurn = true; }), true},
        {"green, left, oncoming inside", with([](JunctionQuery& q) { q.leftTurn = q.oncomingInside = true; }),
         false},
        {"green, left, oncoming coming",
         with([](JunctionQuery& q) { q.leftTurn = q.oncomingApproaching = true; }), false},
        {"green, straight, oncoming coming", with([](JunctionQuery& q) { q.oncomingApproaching = true; }),
         true},
        {"amber, left waiting at the line, oncoming stopped", with([](JunctionQuery& q) {
             // The oncoming car is near but not moving, so the driver who waited at the line may
             // finish the turn on amber.
             q.signal = S::Amber;
             q.leftTurn = q.atStopLine = q.oncomingApproaching = true;
         }),
         true},
        {"all red, left waiting at the line", with([](JunctionQuery& q) {
             // The same driver may still leave during all red; otherwise a steady oncoming stream
             // could hold the turn back through the whole green.
             q.signal = S::AllRed;
             q.leftTurn = q.atStopLine = true;
         }),
         true},
        {"amber, left not yet at the line", with([](JunctionQuery& q) {
             // Without atStopLine the driver has not been waiting, and amber means stop as it does
             // for straight on.
             q.signal = S::Amber;
             q.leftTurn = true;
         }),
         false},
        {"amber, left at the line, oncoming still moving in", with([](JunctionQuery& q) {
             // Only oncomingMoving sets this row apart from the one that may go on amber.
             q.signal = S::Amber;
             q.leftTurn = q.atStopLine = q.oncomingApproaching = q.oncomingMoving = true;
         }),
         false},
        {"red, left at the line", with([](JunctionQuery& q) {
             q.signal = S::Red;
             q.leftTurn = q.atStopLine = true;
         }),
         false},
        {"corner without signals, red", with([](JunctionQuery& q) {
             // Without signals the signal field is ignored, even at red.
             q.signalled = false;
             q.signal = S::Red;
         }),
         true},
        {"corner without signals, no room", with([](JunctionQuery& q) {
             // The rule about room beyond the crossing holds with or without signals.
             q.signalled = false;
             q.exitBlocked = true;
         }),
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(mayEnterJunction(c.q), c.go) << c.what;
}

}  // namespace
}  // namespace city
