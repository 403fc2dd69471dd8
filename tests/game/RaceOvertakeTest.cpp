#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/components/Collider.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/events/Player.h"
#include "game/events/RacingManager.h"
#include "game/flow/CarSpawner.h"
#include "scenes/RaceCars.h"
#include "scenes/RaceTracks.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/RaceDriver.h"
#include "vehicle/RacePath.h"

using namespace engine;

namespace {

constexpr float kPi = 3.14159265f;
// The farthest a car's centre may be from the line and still be on the tarmac, passing included: not on
// the kerbs, and well before the borders that put a car back.
constexpr float kOnTrack = scenes::kRoadHalfWidth;

Vec3 flat(Vec3 v) {
    return {v.x, 0.f, v.z};
}
Vec3 rightOf(Vec3 d) {
    return {d.z, 0.f, -d.x};
}
Quat facing(Vec3 dir) {
    return glm::angleAxis(std::atan2(dir.x, dir.z), Vec3(0, 1, 0));
}

// Counts the touches between the car it sits on and one other body.
class ContactCounter : public Component {
public:
    Rigidbody* other = nullptr;
    int touches = 0;
    void onCollisionEnter(const Collision& c) override {
        if (c.rigidbody && c.rigidbody == other) ++touches;
    }
};

// What stands in the AI's way: a car `ahead` metres along the line from the AI's start, `lateral` metres
// right of it, turned `yaw` radians from the driving direction; standing braked, or driven along the
// line no faster than `slowKmh`.
struct Obstacle {
    float ahead, lateral, yaw;
    float slowKmh = 0.f;
};
struct OvertakeCase {
    const char* name;
    std::vector<Obstacle> obstacles;
    bool passable;
    float seconds;        // simulated time allowed to get past (or to stop)
    int side = 0;         // the side it must pass on: -1 left, 1 right, 0 either
    bool inBend = false;  // the obstacles' `ahead` counts from where the straight ends
};

// A real race track after the start, with the race's own cars parked in the infield, and the start of
// its first long straight, where the cases set their cars down.
class RaceAiOnTrack : public ::testing::Test {
protected:
    void SetUp() override {
        h.addScene(10, "Racing_0", [](World& w) { scenes::buildRaceScene(w, 0); });
        h->prefs().setInt("Enemies", 4);
        ASSERT_TRUE(h->loadSceneNow("Racing_0"));
        h.seconds(6.0);  // the countdown
        race = RacingManager::Instance.get();
        ASSERT_TRUE(race && race->isStarted);
        path = h->findObjectOfType<vehicle::RacePath>();
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->halfWidth, scenes::kRoadHalfWidth);
        // Out of the way: the oval's infield has room round its middle.
        std::vector<GameObject*> parked{CarSpawner::Instance->playerCar.get()};
        for (const auto& car : race->cars) parked.push_back(&car->gameObject());
        for (size_t k = 0; k < parked.size(); ++k) {
            if (auto* d = parked[k]->getComponent<vehicle::RaceDriver>()) d->setEnabled(false);
            parked[k]->getComponent<vehicle::CarController>()->canControl = false;
            place(*parked[k], Vec3(-30.f + 10.f * static_cast<float>(k), 0.1f, 0.f), Vec3(1, 0, 0));
        }
        // The first waypoint of a stretch that runs straight on for 200 m, and where its bend begins.
        for (size_t i = 0; i < path->size() && straight == ~size_t(0); ++i) {
            size_t j = i;
            float run = 0.f;
            while (run < path->length() && glm::dot(path->direction(j), path->direction(i)) > 0.9995f) {
                run += path->segmentLength(j);
                j = path->next(j);
            }
            if (run >= 200.f) {
                straight = i;
                bendStart = run;
            }
        }
        ASSERT_LT(straight, path->size()) << "the oval has long straights";
        h.frames(2);
    }

    static void place(GameObject& car, Vec3 at, Vec3 direction, float yaw = 0.f) {
        const Quat q = facing(direction) * glm::angleAxis(yaw, Vec3(0, 1, 0));
        auto* rb = car.getComponent<Rigidbody>();
        car.transform().setPositionAndRotation(at, q);
        rb->setPosition(at);
        rb->setRotation(q);
        rb->setVelocity(Vec3(0));
        rb->setAngularVelocity(Vec3(0));
    }
    // The point `ahead` metres along the line from the start of the straight, `lateral` right of it, and
    // the line's direction there.
    Vec3 onLine(float ahead, float lateral, Vec3* direction = nullptr) const {
        size_t i = straight;
        while (ahead > path->segmentLength(i)) {
            ahead -= path->segmentLength(i);
            i = path->next(i);
        }
        const Vec3 d = path->direction(i);
        if (direction) *direction = d;
        return path->point(i) + d * ahead + rightOf(d) * lateral + Vec3(0, 0.1f, 0);
    }
    // A car of that level standing at `ahead`, `lateral`, turned `yaw` from the line's direction.
    GameObject* addCar(int level, float ahead, float lateral, float yaw = 0.f) {
        Vec3 d;
        const Vec3 at = onLine(ahead, lateral, &d);
        World::BuildScope scope(h.world());
        return h->instantiate(scenes::raceCarPrefabs()[static_cast<size_t>(level)], at,
                              facing(d) * glm::angleAxis(yaw, Vec3(0, 1, 0)));
    }
    vehicle::RaceDriver* drive(GameObject* car, int level) {
        World::BuildScope scope(h.world());
        auto* d = car->addComponent<vehicle::RaceDriver>();
        d->enemyLevel = level;
        d->setPath(path);
        d->respawn = [this] { ++respawns; };
        return d;
    }
    // Along the line from the start of the straight; the obstacles stand within half a lap of it.
    float progress(Vec3 p) const {
        const size_t seg = path->nearestSegment(p);
        float s = 0.f;
        for (size_t i = straight; i != seg; i = path->next(i)) s += path->segmentLength(i);
        s += std::clamp(path->segmentParameter(seg, p), 0.f, 1.f) * path->segmentLength(seg);
        return s > path->length() * 0.75f ? s - path->length() : s;
    }
    float offLine(Vec3 p) const {
        const size_t seg = path->nearestSegment(p);
        const float t = std::clamp(path->segmentParameter(seg, p), 0.f, 1.f);
        const Vec3 q = path->point(seg) + (path->point(path->next(seg)) - path->point(seg)) * t;
        return glm::length(flat(p - q));
    }

    testing_support::Harness h;
    RacingManager* race = nullptr;
    vehicle::RacePath* path = nullptr;
    size_t straight = ~size_t(0);
    float bendStart = 0.f;  // metres from the start of the straight
    int respawns = 0;
};

// One AI opponent from a standstill with the obstacles of the case ahead of it.
class RaceOvertakeTest : public RaceAiOnTrack, public ::testing::WithParamInterface<OvertakeCase> {};

TEST_P(RaceOvertakeTest, TheAiGetsPastOrStopsShortWithoutTouchingAndStaysOnTheTrack) {
    const OvertakeCase& c = GetParam();
    GameObject* ai = addCar(7, 0.f, 0.f);
    std::vector<GameObject*> obstacles;
    std::vector<Vec3> placedAt;
    for (const Obstacle& o : c.obstacles) {
        GameObject* car = addCar(0, o.ahead + (c.inBend ? bendStart : 0.f), o.lateral, o.yaw);
        obstacles.push_back(car);
        if (o.slowKmh > 0.f) {
            car->getComponent<vehicle::CarController>()->topSpeedKmh = o.slowKmh;
            drive(car, 0);
        } else {
            car->getComponent<vehicle::CarController>()->canControl = false;  // braked, nobody at the wheel
        }
    }
    std::vector<ContactCounter*> contacts;
    {
        World::BuildScope scope(h.world());
        for (GameObject* o : obstacles) {
            auto* counter = ai->addComponent<ContactCounter>();
            counter->other = o->getComponent<Rigidbody>();
            contacts.push_back(counter);
        }
    }
    h.seconds(1.0);  // settled on their springs
    for (GameObject* o : obstacles) placedAt.push_back(o->transform().position());
    vehicle::RaceDriver* driver = drive(ai, 7);

    const float length = ai->getComponent<vehicle::CarController>()->bodyLength;
    float worstOffLine = 0.f, widest = 0.f, widestSigned = 0.f;
    double passedAt = -1.0;
    bool jumped = false;
    Vec3 last = ai->transform().position();
    const int frames = static_cast<int>(c.seconds * 60.f);
    for (int f = 0; f < frames; ++f) {
        h.frames(1);
        const Vec3 p = ai->transform().position();
        jumped = jumped || glm::length(p - last) > 3.f;
        last = p;
        worstOffLine = std::max(worstOffLine, offLine(p));
        if (std::abs(driver->lineOffset()) > widest) {
            widest = std::abs(driver->lineOffset());
            widestSigned = driver->lineOffset();
        }
        if (passedAt < 0.0) {
            bool past = true;
            for (GameObject* o : obstacles)
                past = past && progress(p) > progress(o->transform().position()) + length + 1.f;
            if (past) passedAt = static_cast<double>(f) / 60.0;
        }
    }
    int touches = 0;
    for (const ContactCounter* k : contacts) touches += k->touches;
    EXPECT_EQ(touches, 0) << "no contact with the car in the way";
    EXPECT_LE(worstOffLine, kOnTrack) << "on the track";
    EXPECT_FALSE(jumped) << "never put back by a border";
    EXPECT_EQ(respawns, 0);
    EXPECT_EQ(driver->recoveries(), 0);
    EXPECT_GT(ai->transform().up().y, 0.9f);
    if (c.passable) {
        EXPECT_GE(passedAt, 0.0) << "got past within " << c.seconds << " s";
        EXPECT_GT(widest, 1.f) << "moved off the line to pass";
        if (c.side != 0) {
            EXPECT_GT(widestSigned * static_cast<float>(c.side), 0.f) << "on the side with room";
        }
        EXPECT_LT(std::abs(driver->lineOffset()), 2.f) << "and back onto it afterwards";
        EXPECT_FALSE(driver->passing());
    } else {
        EXPECT_LT(passedAt, 0.0);
        EXPECT_TRUE(driver->blocked());
        EXPECT_LT(ai->getComponent<vehicle::CarController>()->speedKmh(), 1.f) << "waits behind";
        float nearest = 1e9f;
        for (GameObject* o : obstacles)
            nearest = std::min(nearest, progress(o->transform().position()) - progress(last));
        EXPECT_LT(nearest, 25.f) << "close behind, not miles back";
    }
    for (size_t k = 0; k < obstacles.size(); ++k) {
        if (c.obstacles[k].slowKmh > 0.f) continue;
        EXPECT_LT(glm::length(obstacles[k]->transform().position() - placedAt[k]), 0.05f)
            << "standing car " << k << " was not pushed";
    }
    std::printf("%s: %s at %.1f s, widest %.1f m off the line, worst %.1f m from it\n", c.name,
                passedAt >= 0.0 ? "past" : "not past", passedAt, widest, worstOffLine);
}

// Nose first into a barrier at the edge of the tarmac, nearly square to it: it backs out, turns to the
// line and races on, without being put back.
TEST_F(RaceAiOnTrack, AnAiPinnedNoseIntoABarrierBacksOutAndRacesOn) {
    Vec3 d;
    const Vec3 wall = onLine(40.f, scenes::kRoadHalfWidth + 0.4f, &d), r = rightOf(d);
    GameObject* barrier;
    {
        World::BuildScope scope(h.world());
        barrier = GameObject::create("Barrier");
        barrier->transform().setPositionAndRotation(wall + Vec3(0, 0.5f, 0), facing(d));
        barrier->addComponent<BoxCollider>()->setSize({0.8f, 1.2f, 30.f});
    }
    GameObject* ai = addCar(7, 40.f, scenes::kRoadHalfWidth - 2.4f, kPi * 0.42f);
    h.seconds(0.5);
    ASSERT_GT(glm::dot(ai->transform().forward(), r), 0.9f) << "faces the barrier";
    vehicle::RaceDriver* driver = drive(ai, 7);
    const float from = progress(ai->transform().position());
    double going = -1.0;
    float worstOffLine = 0.f;
    for (int f = 0; f < 15 * 60 && going < 0.0; ++f) {
        h.frames(1);
        const Vec3 p = ai->transform().position();
        worstOffLine = std::max(worstOffLine, offLine(p));
        if (progress(p) > from + 100.f) going = static_cast<double>(f) / 60.0;
    }
    EXPECT_GE(driver->backOuts(), 1) << "it was pinned and backed out";
    EXPECT_GE(going, 0.0) << "100 m on within 15 s";
    EXPECT_EQ(respawns, 0);
    EXPECT_EQ(driver->recoveries(), 0);
    EXPECT_LE(worstOffLine, kOnTrack);
    EXPECT_GT(ai->transform().up().y, 0.9f);
    std::printf("pinned: %d back-outs, 100 m on at %.1f s\n", driver->backOuts(), going);
}

INSTANTIATE_TEST_SUITE_P(
    OnRacing0, RaceOvertakeTest,
    ::testing::Values(OvertakeCase{"StandingOnTheLine", {{150.f, 0.f, 0.f}}, true, 20.f},
                      OvertakeCase{"StandingRightOfTheLine", {{150.f, 1.2f, 0.f}}, true, 20.f, -1},
                      OvertakeCase{"StandingLeftOfTheLine", {{150.f, -1.2f, 0.f}}, true, 20.f, 1},
                      OvertakeCase{"SlowCarAhead", {{60.f, 0.f, 0.f, 40.f}}, true, 25.f},
                      OvertakeCase{"WreckAcrossTheTrack", {{150.f, 0.5f, kPi * 0.5f}}, true, 20.f},
                      OvertakeCase{"TwoWrecksLeaveNoRoom",
                                   {{150.f, -2.4f, kPi * 0.5f}, {150.f, 2.4f, kPi * 0.4f}},
                                   false,
                                   20.f},
                      // Round the outside at the grip limit, still on the tarmac.
                      OvertakeCase{"StandingInTheBend", {{70.f, 0.f, 0.3f}}, true, 25.f, 1, true},
                      OvertakeCase{"WreckOnTheInsideOfTheBend", {{40.f, -3.f, 1.2f}}, true, 25.f, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
