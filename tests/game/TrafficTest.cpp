#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "city/CityLayout.h"
#include "city/CityMaker.h"
#include "city/Pedestrians.h"
#include "city/TrafficSystem.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/RunStats.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/WheelCollider.h"

using namespace engine;

namespace {

// The open city for a whole day, without the guide window pausing it: the cycle sets the day's traffic
// cap once and does not change it.
bool loadDaylightCity(testing_support::Harness& h) {
    scenes::registerScenes(h->sceneList());
    saved::Guide.set(99);
    saved::DayNight.set(1);
    saved::DayNightTimer.set(3600.f);
    return h->loadSceneNow("FreeMap");
}

struct CityRun {
    int samples = 0, atCap = 0, overCap = 0, outOfRing = 0;
    float lowest = 1e9f;
    float longestStand = 0;
    std::string standing;
    int onPavement = 0;  // samples of a car's body or wheel centre over a sidewalk or corner square
    float deepest = 0;   // how far in the worst of them was
    std::string pavement;
    // Car samples in a turn through a crossing, by the crossing's arm count and the kind of turn.
    std::array<std::array<int, 5>, 5> turns{};
};

// How far `p` lies inside the nearest sidewalk rectangle it is over; 0 when on none.
float intoPavement(const city::CityLayout& layout, Vec3 p) {
    float deepest = 0;
    for (const city::Rect& r : layout.sidewalks) {
        const float in = std::min({p.x - r.min.x, r.max.x - p.x, p.z - r.min.y, r.max.y - p.z});
        deepest = std::max(deepest, in);
    }
    return deepest;
}

// Three minutes of the open city with the player's car put down in three places far apart: the ring
// of traffic follows it, every car stays on the ground and keeps moving; people cross the streets among
// it, at signals only in their walk, and nobody is knocked over.
TEST(CityTrafficTest, ThreeMinutesOfTheCityHoldTheCapAndKeepMoving) {
    testing_support::Harness h(WorldConfig{.seed = 21});
    ASSERT_TRUE(loadDaylightCity(h));
    auto* traffic = city::TrafficSystem::Instance.get();
    ASSERT_NE(traffic, nullptr);
    traffic->setMaxVehicles(20);
    const auto& layout = traffic->city->layout();
    // The player's car parks on three lanes in turn (it stands in its lane; traffic must get round it).
    const std::vector<size_t> stops = {layout.spawnPoints.size() / 5, layout.spawnPoints.size() / 2,
                                       layout.spawnPoints.size() * 4 / 5};
    CityRun run;
    // The people round the player's car cross the streets among the traffic.
    auto* people = city::PedestrianSystem::Instance.get();
    ASSERT_NE(people, nullptr);
    using State = city::PedestrianSystem::State;
    std::vector<State> was;
    int peopleCrossed = 0, atSignals = 0, againstTheSignal = 0;
    float longestWait = 0;
    for (size_t leg = 0; leg < stops.size(); ++leg) {
        auto* car = CarSpawner::Instance->playerCar.get();
        ASSERT_NE(car, nullptr);
        if (leg > 0) {
            const auto& sp = layout.spawnPoints[stops[leg]];
            auto* rb = car->getComponent<Rigidbody>();
            rb->setVelocity(Vec3(0));
            rb->setPosition(sp.position + Vec3(0, 0.3f, 0));
            rb->setRotation(sp.rotation);
            car->transform().setPositionAndRotation(sp.position + Vec3(0, 0.3f, 0), sp.rotation);
        }
        for (int f = 0; f < 60 * 60; ++f) {
            h.frames(1);
            const auto& walkers = people->pedestrians();
            was.resize(walkers.size(), State::Walking);
            for (size_t i = 0; i < walkers.size(); ++i) {
                peopleCrossed += was[i] == State::Crossing && walkers[i].state == State::Turning;
                if (was[i] == State::Waiting && walkers[i].state == State::Crossing) {
                    const city::WalkSignal s = people->walkSignalOver(walkers[i].crosswalk);
                    atSignals += s != city::WalkSignal::None;
                    againstTheSignal += s != city::WalkSignal::None && s != city::WalkSignal::Walk;
                }
                longestWait = std::max(longestWait, walkers[i].waited);
                was[i] = walkers[i].state;
            }
            const Vec3 centre = car->transform().position();
            const auto cars = traffic->cars();
            // Refilling after the jump takes a moment.
            if (f > 3 * 60) {
                ++run.samples;
                run.atCap += static_cast<int>(cars.size()) == traffic->cap();
            }
            run.overCap += static_cast<int>(cars.size()) > traffic->cap();
            for (const auto& c : cars) {
                if (!c.object || !c.object->activeInHierarchy()) continue;
                const Vec3 p = c.object->transform().position();
                run.lowest = std::min(run.lowest, p.y);
                if (f > 60 &&
                    glm::length(Vec3(p.x - centre.x, 0, p.z - centre.z)) > traffic->despawnRadius + 1.f)
                    ++run.outOfRing;
                // The body's centre and its wheels' centres stay on the asphalt, turns included.
                auto* controller = c.object->getComponent<vehicle::CarController>();
                std::array<Vec3, 5> points{p, p, p, p, p};
                for (size_t w = 0; controller && w < controller->wheels.size() && w < 4; ++w)
                    if (auto* wc = controller->wheels[w].collider)
                        points[w + 1] = wc->transform().transformPoint(wc->center);
                for (const Vec3& q : points) {
                    const float in = intoPavement(layout, q);
                    if (in <= 0.f) continue;
                    ++run.onPavement;
                    if (in > run.deepest) {
                        run.deepest = in;
                        char line[200];
                        const auto& g = layout.laneGraph;
                        const auto& e = g.edges()[static_cast<size_t>(std::max(0, c.edge))];
                        std::snprintf(
                            line, sizeof line,
                            "%.2f m in at (%.1f, %.1f), edge %d (turn %d, lane %d to %d) along %.1f "
                            "speed %.1f",
                            in, q.x, q.z, c.edge, static_cast<int>(e.turn),
                            g.lanes()[static_cast<size_t>(g.laneOf(e.from))].index,
                            g.lanes()[static_cast<size_t>(g.laneOf(e.to))].index, c.along, c.speed);
                        run.pavement = line;
                    }
                }
                if (c.edge >= 0 && c.onRoute) {
                    const auto& edge = layout.laneGraph.edges()[static_cast<size_t>(c.edge)];
                    const int at = layout.laneGraph.lanes()[static_cast<size_t>(c.lane)].crossingAtEnd;
                    if (edge.turn != city::Turn::Along && at >= 0)
                        ++run.turns[static_cast<size_t>(layout.crossings[static_cast<size_t>(at)].armCount())]
                                   [static_cast<size_t>(edge.turn)];
                }
                if (c.stationarySeconds > run.longestStand) {
                    run.longestStand = c.stationarySeconds;
                    char line[200];
                    std::snprintf(line, sizeof line,
                                  "lane %d edge %d along %.1f committed %d offset %.1f at (%.0f, %.0f)",
                                  c.lane, c.edge, c.along, c.committed, c.offset, p.x, p.z);
                    run.standing = line;
                }
            }
        }
    }
    const city::TrafficFigures& fig = traffic->figures();
    EXPECT_EQ(run.overCap, 0);
    EXPECT_GE(run.atCap, run.samples * 98 / 100) << run.atCap << " of " << run.samples;
    EXPECT_EQ(run.outOfRing, 0);
    EXPECT_GT(run.lowest, -0.5f);
    EXPECT_EQ(fig.fallen, 0);
    EXPECT_LT(run.longestStand, 30.f) << run.standing;
    EXPECT_EQ(fig.stuck, 0);
    EXPECT_EQ(run.onPavement, 0) << "deepest " << run.pavement;
    // Every kind of crossing, and every way through it, was driven.
    using city::Turn;
    for (const auto& [arms, turn] : std::vector<std::pair<int, Turn>>{{4, Turn::Straight},
                                                                      {4, Turn::Left},
                                                                      {4, Turn::Right},
                                                                      {3, Turn::Straight},
                                                                      {3, Turn::Left},
                                                                      {3, Turn::Right}})
        EXPECT_GT(run.turns[static_cast<size_t>(arms)][static_cast<size_t>(turn)], 0)
            << arms << " arms, turn " << static_cast<int>(turn);
    // Round the city's corners, where the only way on bends left or right as the car comes.
    EXPECT_GT(run.turns[2][static_cast<size_t>(Turn::Left)] + run.turns[2][static_cast<size_t>(Turn::Right)],
              0);
    for (int arms = 2; arms <= 4; ++arms)
        std::printf("turn samples at %d-arm crossings: straight %d, left %d, right %d, u-turn %d\n", arms,
                    run.turns[static_cast<size_t>(arms)][1], run.turns[static_cast<size_t>(arms)][2],
                    run.turns[static_cast<size_t>(arms)][3], run.turns[static_cast<size_t>(arms)][4]);
    // Through the crossings both ways, by many cars.
    std::vector<std::array<int, 2>> perCar = traffic->retiredCrossings();
    for (const auto& c : traffic->cars()) perCar.push_back(c.junctionCrossings);
    int bothWays = 0, crossed = 0;
    for (const auto& c : perCar) {
        crossed += c[0] + c[1] > 0;
        bothWays += c[0] > 0 && c[1] > 0;
    }
    EXPECT_GT(fig.crossingsByAxis[0], 30);
    EXPECT_GT(fig.crossingsByAxis[1], 30);
    EXPECT_GE(crossed, 20);
    EXPECT_GE(bothWays, 5);
    EXPECT_LE(fig.collisions, 3);
    EXPECT_GT(peopleCrossed, 10) << "people cross the streets";
    EXPECT_GT(atSignals, 3) << "some at signals";
    EXPECT_EQ(againstTheSignal, 0) << "and those only in their walk";
    EXPECT_EQ(people->hits(), 0) << "and no traffic car knocks one over";
    std::printf("people: %d crossings (%d stepped off at signals), longest wait at a kerb %.1f s\n",
                peopleCrossed, atSignals, longestWait);
    EXPECT_EQ(RunStats::get("junction_crossings"), fig.junctionCrossings);
    std::printf(
        "traffic: %d crossings (%d along X, %d along Z), %d cars crossed, %d both ways, %d collisions, "
        "%d spawned, %d recovered, longest stand %.1f s\n",
        fig.junctionCrossings, fig.crossingsByAxis[0], fig.crossingsByAxis[1], crossed, bothWays,
        fig.collisions, fig.spawned, fig.recovered, run.longestStand);
}

}  // namespace

namespace {

void place(GameObject& car, Vec3 at, Vec3 direction, float speed) {
    const Quat facing = glm::angleAxis(city::yawOf(direction), kUp);
    auto* rb = car.getComponent<Rigidbody>();
    rb->setPosition(at);
    rb->setRotation(facing);
    rb->setVelocity(direction * speed);
    rb->setAngularVelocity(Vec3(0));
    car.transform().setPositionAndRotation(at, facing);
}

// The shop's zone in the city opens for the player's car only: a traffic car that drives through it
// opens nothing.
TEST(CityTrafficTest, ATrafficCarThroughTheShopZoneOpensNothing) {
    testing_support::Harness h(WorldConfig{.seed = 5});
    ASSERT_TRUE(loadDaylightCity(h));
    h.frames(20);
    auto* traffic = city::TrafficSystem::Instance.get();
    auto* entrance = GameObject::find("ShopZone");
    ASSERT_TRUE(traffic && entrance);
    const auto& graph = traffic->city->layout().laneGraph;
    const Vec3 door = entrance->transform().position();
    const auto lanePoint = graph.nearest(door);
    ASSERT_TRUE(lanePoint);
    const city::Lane& lane = graph.lanes()[static_cast<size_t>(lanePoint->lane)];
    ASSERT_GT(lane.length - lanePoint->along, 12.f) << "the entrance is too near the crossing for this test";
    const float from = std::max(4.f, lanePoint->along - 30.f);
    // The player's car waits on the pavement a little way back, out of the traffic's way.
    const Vec3 side{lane.direction.z, 0, -lane.direction.x};
    place(*CarSpawner::Instance->playerCar,
          lane.start + lane.direction * from + side * 9.f + Vec3(0, 0.4f, 0), lane.direction, 0.f);
    const auto cars = traffic->cars();
    ASSERT_FALSE(cars.empty());
    GameObject* car = cars.front().object;
    place(*car, lane.start + lane.direction * from + Vec3(0, 0.1f, 0), lane.direction, 8.f);
    ASSERT_TRUE(PauseUI::Instance && PauseUI::Instance->shopCont);
    const auto shopOpen = [] { return PauseUI::Instance->shopCont->gameObject().activeInHierarchy(); };
    bool passed = false;
    for (int f = 0; f < 20 * 60 && !passed; ++f) {
        h.frames(1);
        ASSERT_FALSE(shopOpen()) << "a traffic car opened the shop";
        passed = glm::dot(car->transform().position() - door, lane.direction) > 8.f;
    }
    EXPECT_TRUE(passed) << "the traffic car drove on through the zone";
    h.frames(30);
    EXPECT_FALSE(shopOpen());
    // The player's car on the same spot opens the shop's offer.
    place(*CarSpawner::Instance->playerCar, door + Vec3(0, 0.4f, 0), lane.direction, 0.f);
    h.frames(30);
    EXPECT_TRUE(shopOpen());
}

}  // namespace

namespace {

// The city ends at a wall all round (nothing drives off its ground), and the player's car, if it does
// end up below the ground or on its roof, is put back on a road.
TEST(CityEdgeTest, AWallEndsTheWorldAndTheCarIsPutBackOnTheRoad) {
    testing_support::Harness h(WorldConfig{.seed = 3});
    ASSERT_TRUE(loadDaylightCity(h));
    h.frames(20);
    auto* traffic = city::TrafficSystem::Instance.get();
    ASSERT_TRUE(traffic && GameObject::find("WorldEdge"));
    const auto& layout = traffic->city->layout();
    const Vec3 centre{layout.ground.center.x, 1.f, layout.ground.center.z};
    const float half = layout.ground.size * 0.5f;
    for (const Vec3 dir :
         {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, -1), glm::normalize(Vec3(1, 0, 1))}) {
        // From the open ground beyond the last street, out: the wall stands before the ground's edge.
        const Vec3 from = centre + dir * ((half - 40.f) / std::max(std::abs(dir.x), std::abs(dir.z)));
        const auto hit = h->physics().raycast(from, dir, 200.f);
        ASSERT_TRUE(hit) << "towards " << dir.x << "," << dir.z;
        EXPECT_EQ(hit->transform().gameObject().name(), "Wall");
        const Vec3 p = hit->point;
        EXPECT_LE(std::max(std::abs(p.x - centre.x), std::abs(p.z - centre.z)), half + 0.01f);
    }
    GameObject* car = CarSpawner::Instance->playerCar.get();
    auto* rb = car->getComponent<Rigidbody>();
    auto nearRoad = [&] {
        const auto lane = layout.laneGraph.nearest(car->transform().position());
        return lane && lane->distance < 1.f && car->transform().up().y > 0.9f &&
               car->transform().position().y > -0.2f;
    };
    // On its roof in the middle of a street.
    const Vec3 street = layout.spawnPoints[layout.spawnPoints.size() / 4].position;
    rb->setPosition(street + Vec3(3, 1.5f, 0));
    rb->setRotation(glm::angleAxis(3.14159f, Vec3(0, 0, 1)));
    rb->setVelocity(Vec3(0));
    h.frames(60);
    EXPECT_LT(car->transform().up().y, 0.f) << "still on its roof for a moment";
    h.seconds(4.0);
    EXPECT_TRUE(nearRoad()) << "upright on a lane again";
    // Through the ground.
    rb->setPosition(street + Vec3(0, -30, 0));
    h.frames(5);
    EXPECT_TRUE(nearRoad());
}

}  // namespace

namespace {

// Every way into a signalled crossing has a lamp showing the signal the traffic obeys there: some green,
// never all, and half a cycle later the green has moved to the other ways in.
TEST(CityTrafficTest, SignalLampsShowTheRuleTheCarsFollow) {
    testing_support::Harness h(WorldConfig{.seed = 4});
    ASSERT_TRUE(loadDaylightCity(h));
    h.frames(30);
    auto* lights = GameObject::find("TrafficLights");
    ASSERT_NE(lights, nullptr);
    auto colours = [&] {
        std::vector<std::string> out;
        for (const Transform* post : lights->transform().children())
            out.push_back(post->child(0)->gameObject().getComponent<MeshRenderer>()->material()->name());
        return out;
    };
    const std::vector<std::string> now = colours();
    ASSERT_GT(now.size(), 100u);
    int green = 0;
    for (const auto& c : now) green += c == "Signal Green";
    EXPECT_GT(green, 0);
    EXPECT_LT(green, static_cast<int>(now.size()) * 6 / 10) << "about half green, never all";
    // Each post's walk lamp (one mesh for all, in the posts' order) is lit white only while the cars
    // at that post have red, for a while each cycle.
    auto* walkLamps = GameObject::find("WalkLamps");
    ASSERT_NE(walkLamps, nullptr);
    const auto* mesh = walkLamps->getComponent<MeshRenderer>()->mesh.get();
    ASSERT_EQ(mesh->vertexCount() % now.size(), 0u);
    const size_t perLamp = mesh->vertexCount() / now.size();
    int walkShown = 0, walkOnGreen = 0;
    std::vector<int> everWalk(now.size(), 0);
    const auto lookAtWalkLamps = [&] {
        const std::vector<std::string> heads = colours();
        for (size_t i = 0; i < heads.size(); ++i) {
            const bool walk = mesh->colors[i * perLamp].g > 0.9f;
            walkShown += walk;
            walkOnGreen += walk && heads[i] != "Signal Red";
            everWalk[i] |= walk;
        }
    };
    lookAtWalkLamps();
    EXPECT_GT(walkShown, 0);
    EXPECT_LT(walkShown, static_cast<int>(now.size()) / 2);
    h.seconds(city::TrafficSystem::Instance->signals.cycle() * 0.5);
    const std::vector<std::string> later = colours();
    int flipped = 0;
    for (size_t i = 0; i < now.size(); ++i)
        flipped += (now[i] == "Signal Green") != (later[i] == "Signal Green");
    EXPECT_GT(flipped, static_cast<int>(now.size()) / 2);
    for (int k = 0; k < 30; ++k) {
        lookAtWalkLamps();
        h.seconds(1.0);
    }
    EXPECT_EQ(walkOnGreen, 0) << "no walk beside a post whose cars may go";
    EXPECT_EQ(std::count(everWalk.begin(), everWalk.end(), 0), 0) << "every lamp shows the walk in a cycle";
}

}  // namespace

namespace {

// Day and night change the cap while the city runs: fewer cars go as they drop out of sight, more come
// in from the ring; a cap for the whole run (--traffic) wins over both.
TEST(CityTrafficTest, TheCapFollowsItsSetterUnlessTheRunFixedIt) {
    for (const int runCap : {-1, 6}) {
        testing_support::Harness h(WorldConfig{.seed = 8});
        city::TrafficSystem::RunCap = runCap;
        ASSERT_TRUE(loadDaylightCity(h));
        auto* traffic = city::TrafficSystem::Instance.get();
        traffic->setMaxVehicles(20);
        h.seconds(3);
        const size_t expectFull = runCap < 0 ? 20u : 6u;
        EXPECT_EQ(traffic->cars().size(), expectFull);
        traffic->setMaxVehicles(5);
        h.seconds(20);
        EXPECT_EQ(traffic->cars().size(), runCap < 0 ? 5u : 6u);
        traffic->setMaxVehicles(30);
        h.seconds(3);
        EXPECT_EQ(traffic->cars().size(), runCap < 0 ? 30u : 6u);
        EXPECT_EQ(traffic->cap(), runCap < 0 ? 30 : 6);
    }
}

}  // namespace

namespace {

// A traffic car knocked onto its roof out of sight is taken away and replaced; one that goes through
// the ground is counted as fallen and taken away at once.
TEST(CityTrafficTest, KnockedOverAndFallenCarsAreTakenAwayAndCounted) {
    testing_support::Harness h(WorldConfig{.seed = 9});
    ASSERT_TRUE(loadDaylightCity(h));
    auto* traffic = city::TrafficSystem::Instance.get();
    h.seconds(3);
    const Vec3 eye = CarSpawner::Instance->playerCar->transform().position();
    auto farthest = [&] {
        GameObject* best = nullptr;
        float d = 0;
        for (const auto& c : traffic->cars())
            if (glm::distance(c.object->transform().position(), eye) > d)
                best = c.object, d = glm::distance(c.object->transform().position(), eye);
        return best;
    };
    GameObject* flipped = farthest();
    ASSERT_NE(flipped, nullptr);
    ASSERT_GT(glm::distance(flipped->transform().position(), eye), 160.f) << "out of sight";
    auto* rb = flipped->getComponent<Rigidbody>();
    rb->setPosition(flipped->transform().position() + Vec3(0, 1.5f, 0));
    rb->setRotation(glm::angleAxis(3.14159f, Vec3(0, 0, 1)));
    const int recovered = traffic->figures().recovered;
    h.seconds(4);
    EXPECT_GT(traffic->figures().recovered, recovered);
    for (const auto& c : traffic->cars()) EXPECT_NE(c.object, flipped);
    EXPECT_EQ(traffic->figures().fallen, 0);

    GameObject* sinking = traffic->cars().front().object;
    sinking->getComponent<Rigidbody>()->setPosition(sinking->transform().position() - Vec3(0, 10, 0));
    h.frames(5);
    EXPECT_EQ(traffic->figures().fallen, 1);
    for (const auto& c : traffic->cars()) EXPECT_NE(c.object, sinking);
    EXPECT_EQ(static_cast<int>(traffic->cars().size()), traffic->cap()) << "refilled";
}

}  // namespace

namespace {

// At a signalled crossing a pedestrian waits at the kerb through the green of the cars whose street it
// crosses, though none is near, and steps off when its walk comes. When the signals change while it is
// still on the road, a traffic car coming up on its new green stops short of the band, stands while the
// pedestrian walks through its path and drives on once they are past.
TEST(CityTrafficTest, APedestrianCrossesInItsWalkAndACarOnGreenWaitsForOneStillOnTheRoad) {
    testing_support::Harness h(WorldConfig{.seed = 6});
    city::TrafficSystem::RunCap = 1;
    ASSERT_TRUE(loadDaylightCity(h));
    h.frames(20);
    auto* traffic = city::TrafficSystem::Instance.get();
    auto* people = city::PedestrianSystem::Instance.get();
    ASSERT_TRUE(traffic && people && !people->pedestrians().empty());
    const auto& layout = traffic->city->layout();
    const Vec3 player = CarSpawner::Instance->playerCar->transform().position();
    // A kerbside lane along X ending at a signalled crossing some way from the player's car, and the
    // crosswalk over its street there.
    const city::Lane* lane = nullptr;
    int walk = -1;
    for (const city::Lane& l : layout.laneGraph.lanes()) {
        const float d = glm::distance(l.end, player);
        if (l.index != 0 || std::abs(l.direction.x) < 0.9f || l.length < 60.f || d < 60.f || d > 150.f ||
            layout.crossings[static_cast<size_t>(l.crossingAtEnd)].armCount() < 3)
            continue;
        const city::Crossing& c = layout.crossings[static_cast<size_t>(l.crossingAtEnd)];
        for (size_t i = 0; i < layout.crosswalks.size(); ++i)
            if (layout.crosswalks[i].crossing == l.crossingAtEnd &&
                c.arms[static_cast<size_t>(layout.crosswalks[i].arm)] == l.street)
                walk = static_cast<int>(i);
        lane = &l;
        break;
    }
    ASSERT_TRUE(lane && walk >= 0);
    const city::Crosswalk& w = layout.crosswalks[static_cast<size_t>(walk)];
    const city::SignalTiming& timing = traffic->signals;
    const float offset = traffic->signalOffset(w.crossing);
    // The moment the streets along X get their green at that crossing.
    const auto greenForX = [&] {
        const double cycle = timing.cycle(), now = traffic->signalClock();
        double t = std::ceil((now + offset) / cycle) * cycle - offset;
        if (t < now) t += cycle;
        return t;
    };
    traffic->setSignalClock(greenForX());
    ASSERT_EQ(city::signalFor(0, traffic->signalClock() + 0.1, offset, timing), city::SignalState::Green);
    // The pedestrians gather round the crosswalk; the first one starts from the far side, so the
    // car's lane by the kerb is the last it walks through.
    GameObject* focus = h->createObject("Focus");
    focus->transform().setPosition(w.center());
    people->focus = &focus->transform();
    h.frames(1);
    const Vec3 right{lane->direction.z, 0, -lane->direction.x};
    const bool fromA = glm::dot(w.a - w.center(), right) < 0.f;
    ASSERT_TRUE(people->sendAcross(0, walk, fromA));
    using State = city::PedestrianSystem::State;
    const auto& walker = people->pedestrians().front();
    // Through the cars' green, amber and red both ways on the kerb; over in the walk.
    float waited = 0, walkBefore = 0;
    city::WalkSignal wentIn = city::WalkSignal::None;
    for (int f = 0; f < 40 * 60; ++f) {
        h.frames(1);
        waited += 1.f / 60.f;
        const city::WalkSignal s = people->walkSignalOver(walk);
        if (walker.state != State::Waiting) {
            wentIn = s;
            break;
        }
        walkBefore += s == city::WalkSignal::Walk ? 1.f / 60.f : 0.f;
    }
    ASSERT_EQ(walker.state, State::Crossing);
    EXPECT_GT(waited, timing.green + timing.clearance - 0.5f) << "waited through the cars' green";
    EXPECT_EQ(wentIn, city::WalkSignal::Walk) << "stepped off in its walk";
    EXPECT_LT(walkBefore, 0.5f) << "as soon as it came";
    h.seconds(0.5);
    ASSERT_EQ(walker.state, State::Crossing);
    EXPECT_EQ(walker.position.y, 0.f) << "down on the road";
    // The signals change under it: the streets along X have their green again, and a car comes.
    traffic->setSignalClock(greenForX());
    EXPECT_EQ(people->walkSignalOver(walk), city::WalkSignal::DontWalk);
    const auto cars = traffic->cars();
    ASSERT_EQ(cars.size(), 1u);
    GameObject* car = cars.front().object;
    place(*car, lane->start + lane->direction * (lane->length - 20.f) + Vec3(0, 0.1f, 0), lane->direction,
          8.f);
    // Where the band begins, seen from the car coming along its lane.
    const float bandStart = glm::dot(w.center() - lane->start, lane->direction) - w.halfWidth;
    const float carHalf = 2.25f;
    const auto nose = [&] {
        return glm::dot(car->transform().position() - lane->start, lane->direction) + carHalf - bandStart;
    };
    bool stoodShort = false, intoThePedestrian = false, finished = false, turnedBack = false;
    float closest = 1e9f;
    const float startSide = glm::dot(walker.position - w.center(), right);
    for (int f = 0; f < 40 * 60 && !finished; ++f) {
        h.frames(1);
        const bool onIt = walker.state == State::Crossing || walker.state == State::Waiting;
        turnedBack |= walker.state == State::Waiting;
        const float speed = glm::length(car->getComponent<Rigidbody>()->velocity());
        if (onIt) {
            const float lateral = std::abs(glm::dot(walker.position - car->transform().position(), right));
            if (nose() > 0.f && lateral < 2.f) intoThePedestrian = true;
            if (speed < 0.3f && nose() < 0.f && nose() > -6.f) stoodShort = true;
            closest = std::min(closest, -nose());
        }
        finished = !onIt && nose() > 2.f * w.halfWidth + 2.f;
    }
    EXPECT_FALSE(turnedBack) << "finished crossing";
    EXPECT_LT(glm::dot(walker.position - w.center(), right) * startSide, 0.f) << "on the far side";
    EXPECT_TRUE(stoodShort) << "stood short of the band; closest " << closest << " m";
    EXPECT_FALSE(intoThePedestrian);
    EXPECT_TRUE(finished) << "drove on over the crosswalk once the pedestrian had passed";
    EXPECT_EQ(people->hits(), 0);
    EXPECT_NE(walker.state, State::Fallen);
}

}  // namespace
