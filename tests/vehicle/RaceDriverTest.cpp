/*
 * Runs cars with a RaceDriver round a closed track and checks how they lap, recover and give the
 * car back. carOn puts a car on a waypoint and hands its driver the path; the tests then step the
 * world and, where progress matters, feed the car's position to a LapWatch, which counts waypoints
 * without asking the driver. Recoveries, back-outs and respawns are read from counters after set
 * times, so the driver's timing is checked too. The last suite needs no car: it tests RacePath's
 * index and distance arithmetic on four waypoints in a row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/components/Collider.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "tests/support/Ground.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/CarFactory.h"
#include "vehicle/RaceDriver.h"
#include "vehicle/RacePath.h"

using namespace engine;
using vehicle::RacePath;

namespace {

constexpr float kDt = 1.f / 120.f;  // one physics step per frame
constexpr int kFps = 120;           // frames per simulated second
constexpr float kPi = 3.14159265f;

// A closed rounded rectangle of about 600 m (straights of 150 m and 60 m, corners of radius 28 m) with
// 34 waypoints, driven anticlockwise seen from above, centred on `centre`.
RacePath* makeOval(Vec3 centre) {
    // hx and hz place the corner centres, so the straights are 2 * 75 and 2 * 30 m long. With four
    // quarter arcs of 44 m the lap is 300 + 120 + 176 = 596 m.
    const float hx = 30.f, hz = 75.f, r = 28.f;
    std::vector<Vec3> pts;
    // The end point is left out because the next corner adds it: the first straight runs to (58,
    // 0, 75), which is the corner's point at 0 degrees. Adding it twice would make a segment of no
    // length.
    auto straight = [&](Vec3 from, Vec3 to, int segments) {
        for (int k = 0; k < segments; ++k)
            pts.push_back(from + (to - from) * (static_cast<float>(k) / segments));
    };
    auto corner = [&](Vec3 c, float fromDeg) {
        for (int k = 0; k < 4; ++k) {
            const float a = glm::radians(fromDeg + 22.5f * static_cast<float>(k));
            pts.push_back(c + Vec3(std::cos(a), 0, std::sin(a)) * r);
        }
    };
    straight({hx + r, 0, -hz}, {hx + r, 0, hz}, 6);
    corner({hx, 0, hz}, 0.f);
    straight({hx, 0, hz + r}, {-hx, 0, hz + r}, 3);
    corner({-hx, 0, hz}, 90.f);
    straight({-hx - r, 0, hz}, {-hx - r, 0, -hz}, 6);
    corner({-hx, 0, -hz}, 180.f);
    straight({-hx, 0, -hz - r}, {hx, 0, -hz - r}, 3);
    corner({hx, 0, -hz}, 270.f);

    auto* go = GameObject::create("RacePath");
    auto* path = go->addComponent<vehicle::RacePath>();
    for (size_t i = 0; i < pts.size(); ++i) {
        auto* wp = GameObject::create("Waypoint" + std::to_string(i), &go->transform());
        wp->transform().setPosition(centre + pts[i]);
        path->waypoints.push_back(&wp->transform());
    }
    return path;
}

// Clamping t keeps the nearest point on the segment: a car 5 m short of its start gets t below 0
// and is measured to the start point, not to the endless line. Height is dropped, so this is a
// distance on the ground plan.
float distanceToPath(const vehicle::RacePath& path, Vec3 p) {
    const size_t s = path.nearestSegment(p);
    const float t = std::clamp(path.segmentParameter(s, p), 0.f, 1.f);
    Vec3 q = path.point(s) + (path.point(path.next(s)) - path.point(s)) * t;
    q.y = p.y = 0.f;
    return glm::length(p - q);
}

Quat facing(Vec3 dir) {
    // Zero yaw looks along +z, hence atan2(x, z): the direction (1, 0, 0) gives 90 degrees.
    return glm::angleAxis(std::atan2(dir.x, dir.z), Vec3(0, 1, 0));
}

// Watches a car from outside the driver: waypoints must be reached (within 10 m) one after the other,
// and the lap ends back at the waypoint it started from.
struct LapWatch {
    // Has to stay the first member, as the tests build a watch from {path}.
    const vehicle::RacePath* path;
    size_t start = 0;
    size_t next = 0;
    size_t reached = 0;
    bool lapDone = false;
    // Clock time at the end of the lap, not time since begin, and -1 until then. Lap times compare
    // fairly because the cars set off together.
    double lapTime = -1;
    float worstOffPath = 0.f;

    void begin(size_t from) {
        start = from;
        next = path->next(from);
    }
    void observe(Vec3 p, double t) {
        worstOffPath = std::max(worstOffPath, distanceToPath(*path, p));
        if (lapDone) return;
        Vec3 d = path->point(next) - p;
        d.y = 0;
        // At most one waypoint counts per call and `next` moves on only below, so a missed
        // waypoint holds the count until the car comes back to it.
        if (glm::length(d) > 10.f) return;
        ++reached;
        // begin set `next` to the waypoint after `start`, so `start` comes up last: a lap of the
        // oval counts 34.
        if (next == start) {
            lapDone = true;
            lapTime = t;
        }
        next = path->next(next);
    }
};

class RaceDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::BuildScope scope(h.world());
        testing_support::addFlatGround();
    }

    RacePath* track(Vec3 centre = Vec3(0)) {
        World::BuildScope scope(h.world());
        return makeOval(centre);
    }
    // A car standing on waypoint i of the path, facing along it, with a driver of that level.
    GameObject* carOn(vehicle::RacePath* path, size_t i, int level, Vec3 shift = Vec3(0)) {
        World::BuildScope scope(h.world());
        GameObject* car =
            h->instantiate(vehicle::makeCarPrefab({}), path->point(i) + shift + Vec3(0, 0.05f, 0),
                           facing(path->direction(i)));
        auto* driver = car->addComponent<vehicle::RaceDriver>();
        driver->enemyLevel = level;
        driver->setPath(path);
        return car;
    }
    static vehicle::RaceDriver* driverOf(GameObject* car) { return car->getComponent<vehicle::RaceDriver>(); }
    static vehicle::CarController* controllerOf(GameObject* car) {
        return car->getComponent<vehicle::CarController>();
    }

    testing_support::Harness h;
};

TEST_F(RaceDriverTest, EveryLevelLapsInOrderAndHigherLevelsLapFaster) {
    // Three tracks side by side, one car on each, so all three laps share one simulation.
    const int levels[] = {0, 5, 10};
    std::vector<LapWatch> watches;
    std::vector<GameObject*> cars;
    for (int k = 0; k < 3; ++k) {
        // Centres at x = -200, 0 and 200. An oval reaches 58 m to either side, which leaves 84 m
        // between neighbours, so the cars do not meet.
        RacePath* path = track({-200.f + 200.f * static_cast<float>(k), 0, 0});
        cars.push_back(carOn(path, 0, levels[k]));
        watches.push_back({path});
        watches.back().begin(0);
    }
    // 75 s for 596 m asks an average of about 8 m/s of the slowest level; the loop ends early once
    // the three laps are done.
    for (int frame = 0; frame < kFps * 75; ++frame) {
        h.frames(1, kDt);
        for (int k = 0; k < 3; ++k) watches[k].observe(cars[k]->transform().position(), h->clock().time);
        if (watches[0].lapDone && watches[1].lapDone && watches[2].lapDone) break;
    }
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("level " + std::to_string(levels[k]));
        EXPECT_TRUE(watches[k].lapDone) << "reached " << watches[k].reached << " waypoints in order";
        EXPECT_LT(watches[k].worstOffPath, 8.f) << "stays on the track";
        EXPECT_EQ(driverOf(cars[k])->recoveries(), 0);
        EXPECT_GT(cars[k]->transform().up().y, 0.9f);
    }
    EXPECT_LT(watches[1].lapTime, 60.0) << "level 5 laps 600 m within a minute";
    EXPECT_LT(watches[2].lapTime, watches[0].lapTime * 0.85) << "level 10 is clearly quicker than level 0";
    EXPECT_LT(watches[2].lapTime, watches[1].lapTime);
    EXPECT_LT(watches[1].lapTime, watches[0].lapTime);
    for (int k = 0; k < 3; ++k)
        std::printf("level %d: lap %.1f s, at most %.1f m off the path\n", levels[k], watches[k].lapTime,
                    watches[k].worstOffPath);
}

TEST_F(RaceDriverTest, PushedOffThePathItDrivesBackAndCarriesOn) {
    RacePath* path = track();
    // A quarter turn of the direction on the ground gives the car's right: on this straight (0, 0,
    // 1) becomes (30, 0, 0), outside the oval. The car still faces along the path, so it has to
    // steer back by itself.
    const Vec3 side = Vec3(path->direction(3).z, 0, -path->direction(3).x) * 30.f;
    GameObject* car = carOn(path, 3, 5, side);
    ASSERT_GT(distanceToPath(*path, car->transform().position()), 25.f);
    LapWatch watch{path};
    // Waypoint 4 is the first to count, so eight reached means up to waypoint 11, through the
    // first corner and onto the next straight.
    watch.begin(3);
    float closest = 1e9f;
    for (int frame = 0; frame < kFps * 20 && watch.reached < 8; ++frame) {
        h.frames(1, kDt);
        watch.observe(car->transform().position(), h->clock().time);
        closest = std::min(closest, distanceToPath(*path, car->transform().position()));
    }
    EXPECT_LT(closest, 3.f) << "back on the racing line";
    EXPECT_GE(watch.reached, 8u) << "and on round the track";
    EXPECT_EQ(driverOf(car)->recoveries(), 0) << "drove back rather than being put back";
}

struct FlipCase {
    const char* name;
    bool withRespawn;
};
class FlippedCarTest : public RaceDriverTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(FlippedCarTest, AnUpsideDownCarIsRightedAndContinues) {
    RacePath* path = track();
    GameObject* car = carOn(path, 2, 5);
    // The half turn stands on the right of the product, so it acts in the car's own frame: the car
    // rolls about its length and keeps its heading along the path.
    car->transform().setPositionAndRotation(path->point(2) + Vec3(0, 1.5f, 0),
                                            facing(path->direction(2)) * glm::angleAxis(kPi, Vec3(0, 0, 1)));
    int respawns = 0;
    if (GetParam().withRespawn)
        driverOf(car)->respawn = [&] {
            // What a race would do: back to the last checkpoint, here waypoint 1.
            ++respawns;
            car->transform().setPositionAndRotation(path->point(1) + Vec3(0, 0.1f, 0),
                                                    facing(path->direction(1)));
            car->getComponent<Rigidbody>()->setVelocity(Vec3(0));
            car->getComponent<Rigidbody>()->setAngularVelocity(Vec3(0));
        };
    // Still no recovery at 1 s and exactly one by 2.5 s: the driver's wait has to end between the
    // two.
    h.seconds(1.0, kDt);
    ASSERT_LT(car->transform().up().y, 0.f) << "lies on its roof";
    EXPECT_EQ(driverOf(car)->recoveries(), 0) << "not before the flipped time is up";
    h.seconds(1.5, kDt);
    EXPECT_EQ(driverOf(car)->recoveries(), 1);
    EXPECT_EQ(respawns, GetParam().withRespawn ? 1 : 0);
    LapWatch watch{path};
    // Counts on from where the car was put down, so five reached means waypoint 6 with the
    // callback and 7 without.
    watch.begin(GetParam().withRespawn ? 1 : 2);
    for (int frame = 0; frame < kFps * 12 && watch.reached < 5; ++frame) {
        h.frames(1, kDt);
        watch.observe(car->transform().position(), h->clock().time);
    }
    EXPECT_GT(car->transform().up().y, 0.9f);
    EXPECT_GE(watch.reached, 5u) << "drives on along the path";
    EXPECT_EQ(driverOf(car)->recoveries(), 1);
}

INSTANTIATE_TEST_SUITE_P(Recovery, FlippedCarTest,
                         ::testing::Values(FlipCase{"PutBackByTheDriver", false},
                                           FlipCase{"PutBackByTheRespawnCallback", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Against a wall across the whole line it backs out (each time a little way, the wheels turned) and
// tries again; when its tries are used up and the wall is still there, it has the car put back.
TEST_F(RaceDriverTest, ACarHeldAgainstAWallBacksOutThenCallsRespawn) {
    RacePath* path = track();
    GameObject* car = carOn(path, 0, 5);
    GameObject* wall;
    {
        World::BuildScope scope(h.world());
        wall = GameObject::create("Wall");
        // Centred 4 m ahead and 1 m thick, so its near face is 3.5 m from waypoint 0; turned to
        // face the path, it blocks 10 m to either side of the line.
        wall->transform().setPositionAndRotation(path->point(0) + path->direction(0) * 4.f + Vec3(0, 1, 0),
                                                 facing(path->direction(0)));
        wall->addComponent<BoxCollider>()->setSize({20, 2, 1});
    }
    int respawns = 0;
    // Counts but does not move the car, so the wall is still in front of it after the call.
    driverOf(car)->respawn = [&] { ++respawns; };
    // Signed distance along the path from waypoint 0: it grows towards the wall and is negative
    // once the car has backed past its starting place.
    auto ahead = [&] { return glm::dot(car->transform().position() - path->point(0), path->direction(0)); };
    float nearest = -1e9f, backedTo = 1e9f;
    // About a second to reach the wall, a second pinned, then backing out.
    for (int frame = 0; frame < kFps * 4; ++frame) {
        h.frames(1, kDt);
        nearest = std::max(nearest, ahead());
        // Recorded only after the first back-out, otherwise the start at 0 could pass for backing
        // away.
        if (driverOf(car)->backOuts() > 0) backedTo = std::min(backedTo, ahead());
    }
    EXPECT_EQ(respawns, 0) << "backs out before giving up";
    EXPECT_GE(driverOf(car)->backOuts(), 1);
    EXPECT_LT(backedTo, nearest - 1.5f) << "drove back from the wall";
    h.seconds(10.0, kDt);
    // After 14 s in all the counts are exact: two back-outs and one respawn, with no third
    // back-out begun by then.
    EXPECT_EQ(driverOf(car)->backOuts(), 2);
    EXPECT_EQ(respawns, 1);
    EXPECT_GT(car->transform().up().y, 0.9f);
}

// The look-ahead sees a car standing on the line ahead and steers away from it: the same run (same seed)
// without that car keeps another line.
TEST_F(RaceDriverTest, ALookAheadSeesACarOnTheLineAndSteersAway) {
    auto offsets = [&](bool withParked) {
        // Each run begins from a restarted world, so what one run leaves behind does not alter the
        // next; the ground from SetUp has to be laid again.
        h.restart();
        {
            World::BuildScope scope(h.world());
            testing_support::addFlatGround();
        }
        RacePath* path = track();
        GameObject* car = carOn(path, 0, 5);
        GameObject* parked = nullptr;
        if (withParked) {
            {
                World::BuildScope scope(h.world());
                parked = h->instantiate(vehicle::makeCarPrefab({}), path->point(2) + Vec3(0, 0.05f, 0),
                                        facing(path->direction(0)));
            }
            h.frames(1, kDt);
            controllerOf(parked)->canControl = false;  // braked, nobody at the wheel
        } else {
            // The clear run also spends this frame, so that index i means the same moment in the
            // lists compared later.
            h.frames(1, kDt);
        }
        const Vec3 side = Vec3(path->direction(0).z, 0, -path->direction(0).x);
        std::vector<float> out;
        // Up to a car length short of the parked car's place, before any touch.
        for (int frame = 0; frame < kFps * 8; ++frame) {
            h.frames(1, kDt);
            const Vec3 p = car->transform().position();
            // Waypoint 2 is 50 m from the start, so the samples cover the first 45 m, in the clear
            // runs too.
            if (glm::dot(path->point(2) - p, path->direction(0)) < 5.f) break;
            out.push_back(glm::dot(p - path->point(0), side));
        }
        return out;
    };
    // Two clear runs set the scale: they may differ by 0.1 mm, while the blocked one has to differ
    // by over 20 mm, so the gap comes from the parked car and not from chance.
    const std::vector<float> clear = offsets(false), again = offsets(false), blocked = offsets(true);
    float apart = 0, repeat = 0;
    ASSERT_GT(blocked.size(), size_t(kFps));
    for (size_t i = 0; i < std::min(clear.size(), blocked.size()); ++i) {
        apart = std::max(apart, std::abs(blocked[i] - clear[i]));
        repeat = std::max(repeat, std::abs(again[i] - clear[i]));
    }
    EXPECT_LT(repeat, 1e-4f) << "the run repeats exactly";
    EXPECT_GT(apart, 0.02f) << "with a car ahead the driver began to leave its line";
}

TEST_F(RaceDriverTest, DisablingOrRemovingTheDriverHandsTheCarBack) {
    RacePath* path = track();
    GameObject* car = carOn(path, 0, 5);
    auto* controller = controllerOf(car);
    h.seconds(2.0, kDt);
    EXPECT_TRUE(controller->externalInput);
    EXPECT_GT(controller->speedKmh(), 20.f) << "the driver drives";

    // No frame runs between this and the checks, so the release happens inside setEnabled. Taking
    // the car again, and removing the driver, are given one frame.
    driverOf(car)->setEnabled(false);
    EXPECT_FALSE(controller->externalInput);
    EXPECT_EQ(controller->throttleInput, 0.f);
    driverOf(car)->setEnabled(true);
    h.frames(1, kDt);
    EXPECT_TRUE(controller->externalInput);

    h->destroy(driverOf(car));
    h.frames(1, kDt);
    EXPECT_EQ(driverOf(car), nullptr);
    EXPECT_FALSE(controller->externalInput);
    EXPECT_EQ(controller->throttleInput, 0.f);
    EXPECT_EQ(controller->steerInput, 0.f);
}

TEST_F(RaceDriverTest, BadSetupIsLoggedAndTheCarIsHeld) {
    RacePath* path = track();
    GameObject* car = carOn(path, 0, 15);
    h.frames(1, kDt);
    EXPECT_TRUE(h.loggedError("enemy level 15")) << "out-of-range level";
    EXPECT_EQ(driverOf(car)->enemyLevel, 10);

    GameObject* lost = carOn(path, 10, 5);
    {
        World::BuildScope scope(h.world());
        auto* empty = GameObject::create("EmptyPath")->addComponent<RacePath>();
        // One waypoint and a null leave no segment to drive. The path is swapped before the next
        // frame, so this car does not get to drive on the good one.
        empty->waypoints = {&path->waypoints[0]->gameObject().transform(), nullptr};
        driverOf(lost)->setPath(empty);
    }
    h.seconds(2.0, kDt);
    EXPECT_TRUE(h.loggedError("no race path"));
    EXPECT_NEAR(controllerOf(lost)->speedKmh(), 0.f, 1.f);
}

struct PathCase {
    bool closed;
    size_t i, next, previous;
};
class RacePathIndexTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(RacePathIndexTest, IndicesWrapWhenClosedAndClampWhenOpen) {
    testing_support::Harness h;
    RacePath* path;
    {
        World::BuildScope scope(h.world());
        path = GameObject::create("Path")->addComponent<RacePath>();
        for (int k = 0; k < 4; ++k) {
            auto* wp = GameObject::create("W");
            wp->transform().setPosition({10.f * k, 0, 0});
            path->waypoints.push_back(&wp->transform());
        }
    }
    path->closed = GetParam().closed;
    EXPECT_EQ(path->next(GetParam().i), GetParam().next);
    EXPECT_EQ(path->previous(GetParam().i), GetParam().previous);
    // Waypoints lie at x = 0, 10, 20 and 30: three gaps of 10 m, and 30 m more for the way back
    // when closed.
    EXPECT_FLOAT_EQ(path->length(), GetParam().closed ? 60.f : 30.f);
    EXPECT_EQ(path->nearestIndex({21, 5, 3}), 2u);
    // When closed, the way back from 3 to 0 runs over the same line and is also 2 m away, so the
    // tie has to go to the lower index.
    EXPECT_EQ(path->nearestSegment({14, 0, 2}), 1u);
}

// The ends of the list are where the two kinds differ: from 3, next is 0 when closed and stays 3
// when open; from 0, previous is 3 when closed and stays 0 when open.
INSTANTIATE_TEST_SUITE_P(Ends, RacePathIndexTest,
                         ::testing::Values(PathCase{true, 3, 0, 2}, PathCase{true, 0, 1, 3},
                                           PathCase{false, 3, 3, 2}, PathCase{false, 0, 1, 0}));

}  // namespace
