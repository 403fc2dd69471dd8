#include "city/Pedestrians.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "city/CityBuilder.h"
#include "city/CityGenerator.h"
#include "city/CityMaker.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/render/Mesh.h"
#include "tests/support/Harness.h"

namespace city {
namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using testing_support::Harness;
using State = PedestrianSystem::State;

// A small city, a focus at its centre and pedestrians whose cars the test moves by hand.
class PedestriansTest : public ::testing::Test {
protected:
    void make(int count, uint64_t seed = 3) {
        h.restart({.seed = seed});
        CityParams params;
        params.seed = 7;
        params.blocksX = 3;
        params.blocksZ = 3;
        layout = generateCity(params);
        maker = buildCity(h.world(), layout)->getComponent<CityMaker>();
        focus = h->createObject("Focus");
        const Vec2 mid = layout.bounds.center();
        focus->transform().setPosition({mid.x, 0, mid.y});
        GameObject* go = h->createObject("Pedestrians");
        people = go->addComponent<PedestrianSystem>();
        people->city = maker;
        people->count = count;
        people->focus = &focus->transform();
        people->movers = [this](std::vector<PedestrianMover>& out) { out = cars; };
        people->onHit = [this](const PedestrianSystem::Pedestrian&, const PedestrianMover&) { ++hitCalls; };
        h.frames(1);
        ASSERT_EQ(people->pedestrians().size(), static_cast<size_t>(count));
    }
    const PedestrianSystem::Pedestrian& first() const { return people->pedestrians().front(); }
    // The crosswalk over the east arm of the crossing in the middle of the city.
    int middleCrosswalk() const {
        const int middle = 1 * (layout.params.blocksX + 1) + 1;
        for (size_t i = 0; i < layout.crosswalks.size(); ++i)
            if (layout.crosswalks[i].crossing == middle && layout.crosswalks[i].arm == kArmEast)
                return static_cast<int>(i);
        return -1;
    }
    // A car driving at `speed` m/s along `dir`, its nose forward.
    static PedestrianMover car(Vec3 at, Vec3 dir, float speed) {
        PedestrianMover m;
        m.position = at;
        m.velocity = dir * speed;
        m.rotation = glm::quatLookAtLH(dir, engine::kUp);
        return m;
    }
    // Drives every car on by one frame's worth, then runs the frame.
    void frame(float dt = 1.f / 60.f) {
        for (PedestrianMover& m : cars) m.position += m.velocity * dt;
        h.frames(1, dt);
    }

    Harness h;
    CityLayout layout;
    CityMaker* maker = nullptr;
    GameObject* focus = nullptr;
    PedestrianSystem* people = nullptr;
    std::vector<PedestrianMover> cars;
    int hitCalls = 0;
};

// Three minutes of a crowd: along the sidewalks on the kerb, round corners on the corner squares and
// over the streets only on the crosswalks, down on the road between their kerbs, every crossing
// ending on the far side, nobody walking through someone coming the other way.
TEST_F(PedestriansTest, WalkTheSidewalksAndCrossOnlyOverTheCrosswalks) {
    make(30);
    people->radius = 1000.f;  // nobody is put back near the focus mid-way
    std::vector<Vec3> before;
    for (const auto& p : people->pedestrians()) before.push_back(p.position);
    const float kerb = maker->options().kerbHeight;
    const auto onSidewalk = [&](Vec3 at) {
        return std::any_of(layout.sidewalks.begin(), layout.sidewalks.end(), [&](const Rect& r) {
            return r.contains({at.x, at.z}, 0.02f);
        });
    };
    // Per pedestrian: the crosswalk it is on and the side of it it stepped off.
    std::vector<int> on(before.size(), -1);
    std::vector<float> side(before.size(), 0.f);
    int crossed = 0, turned = 0, waited = 0, faults = 0;
    int meetings = 0;  // two walking towards each other, closer than a body (after the placing)
    for (int i = 0; i < 180 * 30; ++i) {
        frame(1.f / 30.f);
        const auto& all = people->pedestrians();
        for (size_t a = 0; a < all.size(); ++a)
            for (size_t b = a + 1; b < all.size(); ++b) {
                const bool moving = (all[a].state == State::Walking || all[a].state == State::Crossing) &&
                                    (all[b].state == State::Walking || all[b].state == State::Crossing);
                const Vec3 d = all[b].position - all[a].position;
                meetings += i > 60 && moving && glm::dot(all[a].heading, all[b].heading) < -0.5f &&
                            std::hypot(d.x, d.z) < 0.5f;
            }
        for (size_t k = 0; k < before.size(); ++k) {
            const auto& p = people->pedestrians()[k];
            const Vec2 at{p.position.x, p.position.z};
            const bool inAir = p.position.y != kerb && p.position.y != 0.f;
            switch (p.state) {
                case State::Walking:
                    faults += !people->strips()[static_cast<size_t>(p.strip)].contains(at, 0.01f) ||
                              p.position.y != kerb;
                    break;
                case State::Turning:
                    turned += p.crosswalk < 0;
                    [[fallthrough]];
                case State::Waiting:
                    waited += p.state == State::Waiting;
                    faults += !onSidewalk(p.position) || p.position.y != kerb;
                    break;
                case State::Crossing: {
                    ASSERT_GE(p.crosswalk, 0);
                    const Crosswalk& w = layout.crosswalks[static_cast<size_t>(p.crosswalk)];
                    const Rect band = w.area();
                    const bool inBand = band.contains(at, 0.5f);
                    EXPECT_TRUE(inBand || onSidewalk(p.position)) << k << " strayed off the crosswalk";
                    // A hair's breadth from the kerb edge, either.
                    if (band.contains(at, -0.05f)) {
                        EXPECT_EQ(p.position.y, 0.f) << k << " down on the road";
                    } else if (!band.contains(at, 0.05f)) {
                        EXPECT_EQ(p.position.y, kerb) << k << " up on the kerb";
                    }
                    if (on[k] != p.crosswalk) {
                        on[k] = p.crosswalk;
                        side[k] = glm::dot(p.position - w.center(), w.across());
                    }
                    break;
                }
                default:
                    break;
            }
            faults += inAir;
            if (on[k] >= 0 && p.state != State::Crossing && p.state != State::SteppingAside &&
                p.state != State::Fallen) {
                const Crosswalk& w = layout.crosswalks[static_cast<size_t>(on[k])];
                const float now = glm::dot(p.position - w.center(), w.across());
                EXPECT_LT(now * side[k], 0.f) << k << " ended on the side it started from";
                EXPECT_GT(std::abs(now), w.length() * 0.5f) << k << " ended on the road";
                crossed += now * side[k] < 0.f;
                on[k] = -1;
            }
        }
    }
    EXPECT_EQ(faults, 0) << "off the sidewalk while walking or turning, or in the air";
    EXPECT_EQ(meetings, 0) << "people walking towards each other pass a body apart";
    EXPECT_GT(crossed, 15) << "people cross the streets";
    EXPECT_GT(turned, 0) << "and walk round corners";
    EXPECT_GT(waited, 0) << "and wait at the kerb";
    EXPECT_EQ(people->hits(), 0);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_GT(glm::distance(people->pedestrians()[i].position, before[i]), 1.f) << "walks";

    auto* r = people->gameObject().getComponent<engine::MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->mesh->validate().empty()) << r->mesh->validate();
    EXPECT_EQ(r->mesh->vertexCount(), 30u * 6u * 24u) << "legs, body, arms and head of each";
    EXPECT_FALSE(r->castShadows);
    // The figure drawn for each stands where that pedestrian is, upright, and moves with it.
    const uint64_t version = r->mesh->version();
    frame();
    EXPECT_NE(r->mesh->version(), version) << "the mesh is refreshed every frame";
    const auto& mesh = *r->mesh;
    for (size_t i = 0; i < people->pedestrians().size(); ++i) {
        const Vec3 at = people->pedestrians()[i].position;
        float top = -1e9f, bottom = 1e9f, reach = 0;
        for (size_t v = i * 6 * 24; v < (i + 1) * 6 * 24; ++v) {
            const Vec3 q = mesh.positions[v] - at;
            top = std::max(top, q.y);
            bottom = std::min(bottom, q.y);
            reach = std::max(reach, std::hypot(q.x, q.z));
            EXPECT_NEAR(glm::length(mesh.normals[v]), 1.f, 1e-4f);
        }
        EXPECT_NEAR(top, 1.7f, 0.05f) << i;
        EXPECT_NEAR(bottom, 0.f, 0.1f) << i;
        EXPECT_LT(reach, 0.6f) << i;
    }
}

TEST_F(PedestriansTest, StepAsideFromAComingCarButFallWhenHitAndGetUpLater) {
    make(1);
    const Vec3 start = first().position;
    const Vec3 along = first().heading;
    // Head-on along its sidewalk at 8 m/s from 25 m away: seen in time, dodged.
    cars = {car(start + along * 25.f, -along, 8.f)};
    bool steppedAside = false;
    for (int i = 0; i < 240; ++i) {
        frame();
        steppedAside |= first().state == State::SteppingAside;
    }
    EXPECT_TRUE(steppedAside);
    EXPECT_EQ(people->hits(), 0) << "out of the way in time";
    EXPECT_NE(first().state, State::Fallen);

    // A slow car nudging at walking pace does not knock anyone over.
    cars = {car(first().position, along, 1.f)};
    frame();
    EXPECT_EQ(people->hits(), 0);

    // One creeping alongside, its flank against them, that then speeds up (as a car's side swings round
    // a corner): they step out from it first.
    cars.clear();
    for (int i = 0; i < 120; ++i) frame();
    ASSERT_EQ(first().state, State::Walking);
    const Vec3 beside{first().heading.z, 0, -first().heading.x};
    cars = {car(first().position + beside * 1.f, first().heading, 1.2f)};
    bool outOfIt = false;
    for (int i = 0; i < 120; ++i) {
        cars[0].velocity = glm::normalize(cars[0].velocity) * std::min(8.f, 1.2f + i / 60.f * 4.f);
        frame();
        outOfIt |= first().state == State::SteppingAside;
    }
    EXPECT_TRUE(outOfIt);
    EXPECT_EQ(people->hits(), 0) << "not knocked over by the car's side";
    cars.clear();
    for (int i = 0; i < 120; ++i) frame();

    // Appearing right on them at 15 m/s: too late to dodge; down, pushed along the car's way.
    const Vec3 at = first().position;
    const Vec3 push{along.z, 0, -along.x};
    cars = {car(at, push, 15.f)};
    frame();
    ASSERT_EQ(first().state, State::Fallen);
    EXPECT_EQ(people->hits(), 1);
    EXPECT_EQ(hitCalls, 1);
    cars.clear();
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(first().state, State::Fallen) << "still lying a second later";
    EXPECT_GT(glm::dot(first().position - at, push), 1.f) << "slid along the car's way";
    for (int i = 0; i < static_cast<int>(people->getUpSeconds * 60); ++i) frame();
    EXPECT_EQ(first().state, State::Walking) << "up again";
    EXPECT_EQ(people->hits(), 1) << "one hit, counted once";
}

// At the kerb of a crosswalk a pedestrian waits for a car that is on it or would reach it soon, then
// walks briskly over to the far kerb and on along a sidewalk there.
TEST_F(PedestriansTest, WaitAtTheKerbForCloseCarsThenCrossToTheFarSide) {
    struct Case {
        const char* name;
        float from;   // m along the street from the crosswalk, towards the car's start
        float speed;  // m/s towards the crosswalk (negative: away)
        bool waits;
    };
    const Case cases[] = {
        {"no car", 0, 0, false},
        {"a car coming 30 m away at 10 m/s", 30, 10, true},
        {"a car coming 80 m away at 10 m/s", 80, 10, false},
        {"a car parked 12 m away", 12, 0, false},
        {"a car standing on the crosswalk, then driving off", 0, 0, true},
        {"a car driving away", 6, -10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(1);
        const int id = middleCrosswalk();
        ASSERT_GE(id, 0);
        const Crosswalk& w = layout.crosswalks[static_cast<size_t>(id)];
        ASSERT_TRUE(people->sendAcross(0, id, true));
        EXPECT_FALSE(people->sendAcross(1, id, true)) << "no such pedestrian";
        EXPECT_FALSE(people->sendAcross(0, static_cast<int>(layout.crosswalks.size()), true));
        const Vec3 street{-w.across().z, 0, w.across().x};  // along the street it crosses
        // In the lane nearer the waiting pedestrian.
        const Vec3 lane = w.a + w.across() * (layout.params.laneWidth * 0.5f);
        const bool onIt = std::string(c.name).find("standing on") != std::string::npos;
        if (std::string(c.name) != "no car")
            cars = {car(lane + street * c.from, c.speed >= 0 ? -street : street, std::abs(c.speed))};
        const float passes = c.speed > 0 ? (c.from + 8.f) / c.speed : onIt ? 3.f : 0.f;
        bool waitedThrough = true, crossed = false;
        float steppedOff = -1;
        for (int i = 0; i < 40 * 60; ++i) {
            const float t = static_cast<float>(i) / 60.f;
            if (onIt && i == 3 * 60) cars[0].velocity = -street * 10.f;
            frame();
            const auto& p = first();
            if (p.state == State::Crossing && steppedOff < 0) steppedOff = t;
            if (t < passes - 1.f && p.state != State::Waiting) waitedThrough = false;
            if (steppedOff >= 0 && p.state != State::Crossing) {
                crossed = true;
                break;
            }
        }
        EXPECT_EQ(people->hits(), 0);
        ASSERT_TRUE(crossed);
        if (c.waits) {
            EXPECT_TRUE(waitedThrough) << "waited while the car was close";
            EXPECT_GT(steppedOff, passes - 1.f);
            EXPECT_LT(steppedOff, passes + 1.f) << "went as soon as it had passed";
        } else {
            EXPECT_LT(steppedOff, 0.1f) << "went at once";
        }
        const auto& p = first();
        EXPECT_GT(glm::dot(p.position - w.b, w.across()), 0.f) << "on the far kerb";
        EXPECT_EQ(p.position.y, maker->options().kerbHeight);
        // Briskly: about the length over at 1.6 m/s or more.
        for (int i = 0; i < 3 * 60; ++i) frame();
        EXPECT_NE(first().state, State::Waiting) << "walks on";
    }
}

// Where the crossing has signals a pedestrian waits at the kerb while the walk is not shown, even with
// no car in sight and longer than it would wait for cars, steps off when it comes and, caught on the
// road by its end, walks on to the far kerb. Waiting for the walk, it asks no car to stop.
TEST_F(PedestriansTest, AtSignalsCrossOnlyInTheWalkAndFinishWhenItEnds) {
    make(1);
    const int id = middleCrosswalk();
    ASSERT_GE(id, 0);
    const Crosswalk& w = layout.crosswalks[static_cast<size_t>(id)];
    WalkSignal shown = WalkSignal::DontWalk;
    people->walkSignal = [&](int c) { return c == id ? shown : WalkSignal::None; };
    ASSERT_TRUE(people->sendAcross(0, id, true));
    const auto held = [&] {
        const auto& users = people->crosswalkUsers();
        return users.size() == 1 && users[0].waiting && users[0].held;
    };
    for (const WalkSignal s : {WalkSignal::DontWalk, WalkSignal::Clearing}) {
        shown = s;
        const float seconds = s == WalkSignal::DontWalk ? people->giveUpSeconds + 5.f : 4.f;
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            frame();
            ASSERT_EQ(first().state, State::Waiting) << "waits for the walk, at " << i / 60.f << " s";
            ASSERT_TRUE(held());
        }
    }
    shown = WalkSignal::Walk;
    frame();
    ASSERT_EQ(first().state, State::Crossing) << "off as soon as the walk shows";
    ASSERT_EQ(people->crosswalkUsers().size(), 1u);
    EXPECT_FALSE(people->crosswalkUsers()[0].waiting);
    for (int i = 0; i < 60; ++i) frame();
    ASSERT_EQ(first().position.y, 0.f) << "on the road";
    shown = WalkSignal::DontWalk;
    bool backOnTheKerb = false;
    for (int i = 0; i < 20 * 60 && first().state == State::Crossing; ++i) {
        frame();
        backOnTheKerb |= first().state == State::Waiting;
    }
    EXPECT_FALSE(backOnTheKerb);
    EXPECT_NE(first().state, State::Crossing);
    EXPECT_GT(glm::dot(first().position - w.b, w.across()), 0.f) << "over on the far kerb";
}

// Two people meeting head-on, on a crosswalk or along a sidewalk, sidestep within its width and pass
// each other a body apart, then go back to their lines.
TEST_F(PedestriansTest, PeopleMeetingHeadOnSidestepAndKeepApart) {
    struct Case {
        const char* name;
        bool crosswalk;
        float lineGap;  // across, between their lines
    };
    const Case cases[] = {
        {"on a crosswalk, one line", true, 0.f},
        {"on a crosswalk, a hand apart", true, 0.2f},
        {"on a sidewalk, one line", false, 0.f},
        {"on a sidewalk, a hand apart", false, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(2);
        people->radius = 1000.f;
        const auto& strips = people->strips();
        // A long sidewalk near the middle of the city.
        int strip = -1;
        const Vec2 mid = layout.bounds.center();
        for (size_t i = 0; i < strips.size() && strip < 0; ++i) {
            const Vec2 size = strips[i].size();
            if (size.x > 40.f && glm::distance(strips[i].center(), mid) < 80.f) strip = static_cast<int>(i);
        }
        ASSERT_GE(strip, 0);
        const Rect& r = strips[static_cast<size_t>(strip)];
        const int id = middleCrosswalk();
        const Crosswalk& w = layout.crosswalks[static_cast<size_t>(id)];
        const auto person = [&](size_t i) { return people->pedestrians()[i]; };
        // The lines: for a crosswalk the offset from its centre line, seen from each one's side.
        ASSERT_TRUE(people->walkAlong(0, strip, 10.f, 0.2f, true));
        ASSERT_TRUE(
            people->walkAlong(1, strip, 30.f, c.crosswalk ? -0.2f - c.lineGap : 0.2f + c.lineGap, false));
        if (c.crosswalk) {
            ASSERT_TRUE(people->sendAcross(0, id, true));
            ASSERT_TRUE(people->sendAcross(1, id, false));
        }
        float closest = 1e9f, widest = 0;
        bool passed = false;
        for (int i = 0; i < 20 * 60 && !passed; ++i) {
            frame();
            const Vec3 a = person(0).position, b = person(1).position;
            closest = std::min(closest, glm::distance(Vec2{a.x, a.z}, Vec2{b.x, b.z}));
            for (size_t k = 0; k < 2; ++k) {
                const auto& p = person(k);
                if (c.crosswalk && p.state == State::Crossing) {
                    widest = std::max(widest, std::abs(glm::dot(p.position - w.center(),
                                                                Vec3{-w.across().z, 0, w.across().x})));
                } else if (!c.crosswalk) {
                    ASSERT_EQ(p.state, State::Walking);
                    ASSERT_TRUE(r.contains({p.position.x, p.position.z}, 0.01f)) << "on its sidewalk";
                }
            }
            passed = c.crosswalk ? person(0).state != State::Crossing && person(1).state != State::Crossing
                                 : a.x > b.x + 1.5f;
        }
        ASSERT_TRUE(passed);
        EXPECT_GT(closest, 0.65f) << "a body apart";
        EXPECT_LT(widest, w.halfWidth) << "within the band";
        if (!c.crosswalk) {
            for (int i = 0; i < 90; ++i) frame();
            EXPECT_NEAR(person(0).sidestep, 0.f, 0.01f) << "back on its line";
            EXPECT_NEAR(person(1).sidestep, 0.f, 0.01f);
        }
        EXPECT_EQ(people->hits(), 0);
    }
}

TEST_F(PedestriansTest, FollowTheFocusAndRepeatWithTheSameSeed) {
    auto run = [&](uint64_t seed) {
        make(20, seed);
        // Long enough for choices at the corners and crossings.
        for (int i = 0; i < 60 * 60; ++i) frame();
        std::vector<float> walk;
        for (const auto& p : people->pedestrians())
            walk.insert(walk.end(), {p.position.x, p.position.z, static_cast<float>(p.state),
                                     static_cast<float>(p.crosswalk)});
        focus->transform().setPosition(focus->transform().position() + Vec3{150, 0, 0});
        frame();
        std::vector<Vec3> at;
        for (const auto& p : people->pedestrians()) {
            EXPECT_LE(glm::distance(Vec2{p.position.x, p.position.z},
                                    Vec2{focus->transform().position().x, focus->transform().position().z}),
                      people->radius);
            at.push_back(p.position);
        }
        return std::pair{walk, at};
    };
    const auto a = run(11), b = run(11), c = run(12);
    EXPECT_EQ(a, b) << "the world's random places them";
    EXPECT_NE(a, c);
}

}  // namespace
}  // namespace city
