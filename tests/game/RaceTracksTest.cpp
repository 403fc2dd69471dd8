/*
 * Builds every race scene and the free race and checks that each can be driven: the path, the road
 * under it, the checkpoints, the borders and the starting grid. A parameterised fixture loads one
 * scene per run and finds its path, which the tests then use as the reference for all other
 * positions. Most checks work on the ground plane and ignore height. Separate tests compare the
 * tracks with one another, try an unknown race number and check the opponents' cars.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/events/CheckPoint.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/Player.h"
#include "game/events/RacingManager.h"
#include "game/flow/CarSpawner.h"
#include "scenes/RaceCars.h"
#include "scenes/RaceTracks.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/RacePath.h"

using namespace engine;

namespace {

// Leaves out the height, so a car body resting above the road can be compared with a start point
// or waypoint on it.
float flatDistance(Vec3 a, Vec3 b) {
    return glm::length(Vec2(a.x - b.x, a.z - b.z));
}

// Ground-plane distance from p to the nearest segment of the closed path.
float distanceToPath(const vehicle::RacePath& path, Vec3 p) {
    // Projects p onto each segment and clamps the result to its ends. For a segment from (0, 0) to
    // (20, 0) and the point (25, 3), t is 1.25, clamped to 1, and the distance is about 5.8. The
    // segment from the last waypoint back to the first is included. Two equal neighbouring
    // waypoints would divide by zero.
    float best = 1e30f;
    for (size_t i = 0; i < path.size(); ++i) {
        const Vec2 a{path.point(i).x, path.point(i).z},
            b{path.point(path.next(i)).x, path.point(path.next(i)).z};
        const Vec2 ab = b - a, q{p.x, p.z};
        const float t = std::clamp(glm::dot(q - a, ab) / glm::dot(ab, ab), 0.f, 1.f);
        best = std::min(best, glm::length(q - (a + ab * t)));
    }
    return best;
}

// Race number, or -1 for the free race.
class RaceTrackScene : public ::testing::TestWithParam<int> {
protected:
    // An ASSERT that fails here keeps the test body from running, so the tests can use `path`
    // without checking it. The two frames let the scene's objects start before anything is looked
    // up.
    void SetUp() override {
        const int n = GetParam();
        if (n < 0)
            h.addScene(3, "3_Free-Race", scenes::buildFreeRace);
        else
            h.addScene(10 + n, "Racing_" + std::to_string(n),
                       [n](World& w) { scenes::buildRaceScene(w, n); });
        ASSERT_TRUE(h->loadSceneNow(n < 0 ? std::string("3_Free-Race") : "Racing_" + std::to_string(n)));
        h.frames(2);
        path = h->findObjectOfType<vehicle::RacePath>();
        ASSERT_NE(path, nullptr);
    }
    // Casts a ray down and accepts only a hit on something below the "Road" object in the
    // hierarchy. `y` is also written when the ray hits something else, and is left alone when it
    // hits nothing.
    bool onRoad(Vec3 p, float* y = nullptr) {
        // From just above the tarmac: under the bodies of the cars waiting on the grid.
        auto hit = Physics::raycast(p + Vec3(0, 0.1f, 0), Vec3(0, -1, 0), 20.f);
        if (!hit) return false;
        if (y) *y = hit->point.y;
        const Transform* road = &GameObject::find("Road")->transform();
        return hit->transform().isChildOf(road);
    }
    testing_support::Harness h;
    vehicle::RacePath* path = nullptr;
};

TEST_P(RaceTrackScene, PathIsAClosedEvenLoopOfRaceLengthWithoutTightBends) {
    EXPECT_TRUE(path->closed);
    ASSERT_TRUE(path->usable());
    const size_t n = path->size();
    for (size_t i = 0; i < n; ++i) {
        const float seg = path->segmentLength(i);
        EXPECT_GE(seg, 15.f) << "segment " << i;
        EXPECT_LE(seg, 25.f) << "segment " << i << (i + 1 == n ? " (the closing one)" : "");
        // The radius of the circle through three neighbours: tight bends would let the borders of the inner
        // side reach the road.
        const Vec3 a = path->point(path->previous(i)), b = path->point(i), c = path->point(path->next(i));
        // The radius is the product of the three sides divided by four times the area, and area2
        // is twice the area. A right-angled corner between two 20 m segments gives 20 * 20 * 28.3
        // / (2 * 400), about 14 m, which is too tight. Points in a straight line have no area and
        // are skipped, as their radius is infinite.
        const float ab = flatDistance(a, b), bc = flatDistance(b, c), ca = flatDistance(c, a);
        const float area2 = std::abs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x));
        if (area2 > 1e-3f) {
            EXPECT_GE(ab * bc * ca / (2.f * area2), 30.f) << "bend at waypoint " << i;
        }
    }
    EXPECT_GE(path->length(), 800.f);
    EXPECT_LE(path->length(), 2500.f);
}

TEST_P(RaceTrackScene, RoadLiesUnderEveryWaypointAndAcrossItsWidth) {
    for (size_t i = 0; i < path->size(); ++i) {
        const Vec3 p = path->point(i);
        // Up crossed with the direction of travel points to the right: travel along +Z gives +X.
        // The samples stay half a metre inside each edge so that rounding at the border of the
        // road does not matter.
        const Vec3 right = glm::normalize(glm::cross(Vec3(0, 1, 0), path->direction(i)));
        for (float lateral : {0.f, -scenes::kRoadHalfWidth + 0.5f, scenes::kRoadHalfWidth - 0.5f}) {
            float y = 1e9f;
            ASSERT_TRUE(onRoad(p + right * lateral, &y)) << "waypoint " << i << " lateral " << lateral;
            EXPECT_NEAR(y, 0.f, 0.03f) << "waypoint " << i;
        }
    }
}

TEST_P(RaceTrackScene, CheckpointsRunInOrderAlongThePathAndEndOnTheStartLine) {
    auto* system = CheckPointSystem::Instance.get();
    ASSERT_NE(system, nullptr);
    ASSERT_GE(system->count(), 6);
    const size_t n = path->size();
    size_t previous = 0;
    for (int k = 0; k < system->count(); ++k) {
        CheckPoint* cp = system->checkPoint[static_cast<size_t>(k)].get();
        ASSERT_NE(cp, nullptr);
        EXPECT_EQ(cp->idCheckPoint, k + 1) << "ids follow the list order";
        const Vec3 p = cp->transform().position();
        const size_t idx = path->nearestIndex(p);
        // A checkpoint has to sit on a waypoint, within a metre, for its index to stand for its
        // progress round the lap.
        EXPECT_LT(flatDistance(p, path->point(idx)), 1.f);
        // The finish is the start line (waypoint 0), reached after the whole lap.
        const size_t progress = (k + 1 == system->count() && idx == 0) ? n : idx;
        EXPECT_GT(progress, previous) << "checkpoint " << k + 1;
        previous = progress;
        auto* box = cp->getComponent<BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isTrigger());
        EXPECT_GE(box->size().x, 2.f * scenes::kRoadHalfWidth) << "spans the road";
        EXPECT_TRUE(cp->visibleObject && cp->curMat && cp->nextMat && cp->curMat != cp->nextMat);
    }
    EXPECT_EQ(previous, n);
}

TEST_P(RaceTrackScene, BordersAreTriggersBesideTheRoadOnBothSides) {
    const auto borders = GameObject::findGameObjectsWithTag("Border");
    ASSERT_GE(borders.size(), path->size());
    int left = 0, right = 0;
    for (GameObject* b : borders) {
        auto* box = b->getComponent<BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isTrigger());
        const Vec3 p = b->transform().position();
        // Its inner face stays clear of the tarmac and kerbs of every part of the track.
        EXPECT_GT(distanceToPath(*path, p) - box->size().x * 0.5f, scenes::kRoadHalfWidth + 2.f);
        // The sign of the cross product tells the side: for travel along +Z, an offset of +3 in x
        // gives a positive value and counts as right.
        const size_t i = path->nearestSegment(p);
        const Vec3 d = path->direction(i), off = p - path->point(i);
        (d.z * off.x - d.x * off.z > 0 ? right : left)++;
    }
    EXPECT_GT(left, static_cast<int>(path->size()) / 3);
    EXPECT_GT(right, static_cast<int>(path->size()) / 3);
}

TEST_P(RaceTrackScene, GridHasRoomForTheFieldAheadOfThePlayer) {
    auto* race = RacingManager::Instance.get();
    ASSERT_NE(race, nullptr);
    ASSERT_GE(race->startPoint.size(), 10u);
    EXPECT_EQ(race->carsObject.size(), 11u);

    ASSERT_TRUE(CarSpawner::Instance && CarSpawner::Instance->playerCar);
    GameObject* car = CarSpawner::Instance->playerCar.get();
    auto* player = car->getComponent<Player>();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isPlayer);
    const Vec3 start = GameObject::find("PlayerStart")->transform().position();
    EXPECT_LT(flatDistance(car->transform().position(), start), 1.5f);

    // Distance behind the start line along the path, from the waypoint index just ahead.
    const size_t n = path->size();
    // Counts segments back from the start line at a nominal 20 m each, so the result is
    // approximate. With 50 waypoints, a point halfway along segment 48 gives 2 * 20 - 10 = 30 m. A
    // point just past the line is on segment 0 and comes out negative, which the later check for
    // more than 0 catches.
    auto behind = [&](Vec3 p) {
        const size_t seg = path->nearestSegment(p);
        return static_cast<float>((n - seg) % n) * 20.f - path->segmentParameter(seg, p) * 20.f;
    };
    // The player's own slot is included, so the spacing check at the end covers it as well as the
    // opponents' slots.
    std::vector<Vec3> slots{start};
    float previous = behind(start);
    for (Transform* t : race->startPoint) {
        ASSERT_NE(t, nullptr);
        slots.push_back(t->position());
        // Filled from the back: however few opponents there are, they stand just ahead of the player,
        // and none behind it where the chase camera is.
        EXPECT_LT(behind(t->position()), behind(start) + 0.5f) << "the player's slot is at the back";
        EXPECT_LE(behind(t->position()), previous + 0.5f) << "each slot at or ahead of the one before";
        previous = behind(t->position());
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_LT(distanceToPath(*path, slots[i]), scenes::kRoadHalfWidth - 1.5f)
            << "slot " << i << " is on the road";
        EXPECT_GT(behind(slots[i]), 0.f) << "slot " << i << " is behind the start line";
        EXPECT_LT(behind(slots[i]), 80.f) << "slot " << i;
        for (size_t j = 0; j < i; ++j) EXPECT_GT(glm::distance(slots[i], slots[j]), 5.f) << i << " vs " << j;
    }
}

// The grid during the count: every opponent at its start point from the first frames, braked, with the
// world frozen for the last four seconds; at 0 they all go, and none came near the chase camera.
TEST_P(RaceTrackScene, OpponentsWaitOnTheGridUntilTheStart) {
    auto* race = RacingManager::Instance.get();
    ASSERT_NE(race, nullptr);
    ASSERT_EQ(race->cars.size(), static_cast<size_t>(race->enemiesCount - 1));
    Camera* camera = Camera::main();
    ASSERT_NE(camera, nullptr);
    // Run once at the first frames and again during the freeze, so an opponent that spawns in the
    // wrong place or creeps forward is caught. Each car is matched to the start point with the
    // same index.
    auto atStart = [&] {
        for (size_t j = 0; j < race->cars.size(); ++j) {
            const Vec3 p = race->cars[j]->transform().position();
            EXPECT_LT(flatDistance(p, race->startPoint[j]->position()), 0.5f) << "opponent " << j;
            EXPECT_FALSE(race->cars[j]->getComponent<vehicle::CarController>()->canControl);
            EXPECT_GT(flatDistance(p, camera->transform().position()), 4.f) << "opponent " << j;
        }
    };
    atStart();
    h.seconds(2.0);
    EXPECT_EQ(Time::timeScale(), 0.f) << "frozen by the start timer";
    EXPECT_FALSE(race->isStarted);
    atStart();
    // With the two seconds before, this passes the end of the five-second count.
    h.seconds(3.1);
    ASSERT_TRUE(race->isStarted);
    EXPECT_EQ(Time::timeScale(), 1.f);
    for (const auto& car : race->cars) EXPECT_TRUE(car->getComponent<vehicle::CarController>()->canControl);
    h.seconds(3.0);
    for (size_t j = 0; j < race->cars.size(); ++j)
        EXPECT_GT(flatDistance(race->cars[j]->transform().position(), race->startPoint[j]->position()), 3.f)
            << "opponent " << j << " drove off";
}

// The names are made by hand because a test name may hold only letters, digits and underscores, so
// the -1 of the free race could not be used as it is.
INSTANTIATE_TEST_SUITE_P(AllRaces, RaceTrackScene, ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, -1),
                         [](const auto& info) {
                             return info.param < 0 ? std::string("FreeRace")
                                                   : "Racing_" + std::to_string(info.param);
                         });

TEST(RaceTracks, TracksDifferInShapeAndLength) {
    std::vector<float> lengths;
    for (int n = 0; n < scenes::kRaceTrackCount; ++n) {
        const auto line = scenes::raceTrackCentreLine(n);
        float total = 0.f;
        // The modulo adds the segment from the last point back to the first, so the length is that
        // of the closed loop. Each track is compared with all earlier ones, which covers every
        // pair.
        for (size_t i = 0; i < line.size(); ++i) total += glm::distance(line[i], line[(i + 1) % line.size()]);
        for (float other : lengths) EXPECT_GT(std::abs(total - other), 20.f) << "track " << n;
        lengths.push_back(total);
    }
}

TEST(RaceTracks, UnknownRaceNumberIsLoggedAndBuildsTheFirstTrack) {
    testing_support::Harness h;
    // The scene is registered under a number that has no track. Loading must still succeed, with
    // an error logged and the path of track 0 in place, recognised by its number of waypoints.
    h.addScene(20, "Racing_12", [](World& w) { scenes::buildRaceScene(w, 12); });
    ASSERT_TRUE(h->loadSceneNow("Racing_12"));
    EXPECT_TRUE(h.loggedError("no race 12"));
    auto* path = h->findObjectOfType<vehicle::RacePath>();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->size(), scenes::raceTrackCentreLine(0).size());
}

TEST(RaceCars, ElevenOpponentsOfRisingPowerEachAnOpponentWithABody) {
    testing_support::Harness h;
    const auto& designs = scenes::raceCarDesigns();
    const auto& prefabs = scenes::raceCarPrefabs();
    ASSERT_EQ(designs.size(), 11u);
    ASSERT_EQ(prefabs.size(), 11u);
    // Designs and prefabs share their index, which is the opponent's level. The cars are placed 6
    // m apart so that they do not overlap.
    for (size_t i = 0; i < prefabs.size(); ++i) {
        GameObject* car =
            h->instantiate(prefabs[i], Vec3(static_cast<float>(i) * 6.f, 0, 0), Quat(1, 0, 0, 0));
        ASSERT_NE(car, nullptr);
        auto* player = car->getComponent<Player>();
        ASSERT_NE(player, nullptr) << "level " << i;
        EXPECT_FALSE(player->isPlayer);
        EXPECT_NE(car->getComponent<Rigidbody>(), nullptr) << "level " << i;
        // Level 0 has no weaker car to compare with. From level 1 on, torque and top speed must
        // rise strictly, while grip may stay the same.
        if (i == 0) continue;
        EXPECT_GT(designs[i].maxMotorTorque, designs[i - 1].maxMotorTorque);
        EXPECT_GT(designs[i].topSpeedKmh, designs[i - 1].topSpeedKmh);
        EXPECT_GE(designs[i].grip, designs[i - 1].grip);
    }
}

}  // namespace
