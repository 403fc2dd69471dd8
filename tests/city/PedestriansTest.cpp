#include "city/Pedestrians.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

TEST_F(PedestriansTest, WalkAlongTheirSidewalksOnTheKerbAndAreDrawnInOneMesh) {
    make(30);
    std::vector<Vec3> before;
    for (const auto& p : people->pedestrians()) before.push_back(p.position);
    for (int i = 0; i < 300; ++i) frame();
    const float kerb = maker->options().kerbHeight;
    for (size_t i = 0; i < before.size(); ++i) {
        const auto& p = people->pedestrians()[i];
        EXPECT_EQ(p.state, State::Walking);
        EXPECT_GT(glm::distance(p.position, before[i]), 1.f) << "walks";
        const Rect& strip = people->strips()[static_cast<size_t>(p.strip)];
        EXPECT_TRUE(strip.contains({p.position.x, p.position.z}, 0.01f)) << "stays on its sidewalk";
        EXPECT_FLOAT_EQ(p.position.y, kerb) << "on the kerb, not in the air";
    }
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

TEST_F(PedestriansTest, FollowTheFocusAndRepeatWithTheSameSeed) {
    auto run = [&](uint64_t seed) {
        make(20, seed);
        for (int i = 0; i < 120; ++i) frame();
        focus->transform().setPosition(focus->transform().position() + Vec3{150, 0, 0});
        frame();
        std::vector<Vec3> at;
        for (const auto& p : people->pedestrians()) {
            EXPECT_LE(glm::distance(Vec2{p.position.x, p.position.z},
                                    Vec2{focus->transform().position().x, focus->transform().position().z}),
                      people->radius);
            at.push_back(p.position);
        }
        return at;
    };
    const auto a = run(11), b = run(11), c = run(12);
    EXPECT_EQ(a, b) << "the world's random places them";
    EXPECT_NE(a, c);
}

}  // namespace
}  // namespace city
