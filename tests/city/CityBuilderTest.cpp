/*
 * Turns generated and handwritten city layouts into game objects and checks the result against the
 * layout it came from. generateCity produces the records, buildCity makes the hierarchy under a
 * root that carries a CityMaker, and the tests then inspect objects and meshes, cast rays
 * downwards or let boxes fall. Rebuilding buildings with another seed, the hook that reports it,
 * repeatable output and layouts with broken records are covered too. Vec2 holds ground coordinates
 * here, so its y is the world's z.
 */
#include "city/CityBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "city/CityGenerator.h"
#include "city/CityMaker.h"
#include "city/StaticBoxes.h"
#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "tests/city/Footprint.h"
#include "tests/support/Harness.h"

namespace city {
namespace {

using engine::BoxCollider;
using engine::GameObject;
using engine::Light;
using engine::MeshRenderer;
using engine::Physics;
using engine::Vec2;
using engine::Vec3;
using testing_support::Harness;

constexpr float kPi = std::numbers::pi_v<float>;

// Several tests lean on this exact city: it must hold a building taller than one collider piece,
// more than three spawn points and more than five crossings, and differ from seed 99 in its number
// of buildings. Check those before changing the seed or the size.
CityParams smallCity() {
    CityParams p;
    p.seed = 7;
    p.blocksX = 3;
    p.blocksZ = 3;
    return p;
}

// Visits a parent before its children and keeps descending below a match, so nested objects of the
// same name are all found. The start object itself counts too.
void collect(GameObject& go, const std::string& name, std::vector<GameObject*>& out) {
    if (go.name() == name) out.push_back(&go);
    for (engine::Transform* c : go.transform().children()) collect(c->gameObject(), name, out);
}
std::vector<GameObject*> named(GameObject* root, const std::string& name) {
    std::vector<GameObject*> out;
    collect(*root, name, out);
    return out;
}

// The ray reaches 10 m below ground level, so a hole in the ground shows up as an empty result or
// a hit below zero.
std::optional<engine::RaycastHit> down(Vec2 at, float fromHeight) {
    return Physics::raycast({at.x, fromHeight, at.y}, {0, -1, 0}, fromHeight + 10.f);
}

// Maps a point from the building's own axes to the world. An offset along the width follows the
// turned width axis, which lets tests probe near the edges of rotated buildings.
Vec2 worldPoint(const Building& b, Vec2 local) {
    const test::Footprint f = test::Footprint::of(b);
    return f.center + f.axisX * local.x + f.axisZ * local.y;
}

// Local box covered by all of an object's box colliders: min and max corner.
std::pair<Vec3, Vec3> colliderExtent(const GameObject& go) {
    // Starting from inverted extremes lets the first box set both corners. With no colliders they
    // stay inverted and fail any comparison with a real size.
    Vec3 lo{1e9f}, hi{-1e9f};
    for (BoxCollider* c : go.getComponents<BoxCollider>()) {
        lo = glm::min(lo, c->center() - c->size() * 0.5f);
        hi = glm::max(hi, c->center() + c->size() * 0.5f);
    }
    return {lo, hi};
}

class CityBuilderTest : public ::testing::Test {
protected:
    // Keeps the layout for comparison, then runs one frame so that tests look at the world after
    // an update. A root without a CityMaker leaves maker null.
    GameObject* build(const CityParams& params, const CityBuildOptions& options = {}) {
        layout = generateCity(params);
        root = buildCity(h.world(), layout, options);
        maker = root->getComponent<CityMaker>();
        h.frames(1);
        return root;
    }

    Harness h;
    CityLayout layout;
    GameObject* root = nullptr;
    CityMaker* maker = nullptr;
};

TEST_F(CityBuilderTest, BuildsOneObjectPerLayoutRecord) {
    build(smallCity());
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(root->name(), "City-Maker");
    EXPECT_EQ(h->find("City-Maker"), root);
    EXPECT_EQ(maker->layout().buildings.size(), layout.buildings.size());

    const std::vector<engine::Transform*> spawns = maker->spawnPoints();
    ASSERT_EQ(spawns.size(), layout.spawnPoints.size());
    for (size_t i = 0; i < spawns.size(); ++i) {
        // Spawn points are matched by index, so the built list must keep the layout's order.
        const SpawnPoint& sp = layout.spawnPoints[i];
        EXPECT_LT(glm::distance(spawns[i]->position(), sp.position), 1e-3f) << i;
        const Vec3 travel = layout.laneGraph.lanes()[static_cast<size_t>(sp.lane)].direction;
        // A dot product above 0.9999 allows less than one degree between the car's heading and the
        // lane's direction.
        EXPECT_GT(glm::dot(spawns[i]->forward(), travel), 0.9999f) << i;
    }

    const std::vector<GameObject*> buildings = named(root, "Building");
    ASSERT_EQ(buildings.size(), layout.buildings.size());
    for (const Building& b : layout.buildings) {
        // Buildings are matched by ground position instead of index, so nothing here depends on
        // the order of the hierarchy.
        const auto it = std::find_if(buildings.begin(), buildings.end(), [&](GameObject* go) {
            const Vec3 p = go->transform().position();
            return glm::distance(Vec2(p.x, p.z), Vec2(b.center.x, b.center.z)) < 1e-3f;
        });
        ASSERT_NE(it, buildings.end())
            << "no object for the building at " << b.center.x << ", " << b.center.z;
        const GameObject& go = **it;
        // Yaw 0 faces +Z and a quarter turn faces +X, since sin(pi/2) = 1 and cos(pi/2) = 0.
        EXPECT_GT(glm::dot(go.transform().forward(), Vec3{std::sin(b.yaw), 0, std::cos(b.yaw)}), 0.9999f);
        const auto [lo, hi] = colliderExtent(go);
        // The object's origin sits at ground level in the middle of the footprint, so the
        // colliders span 0 to the full height, although the layout's centre is at half height.
        const Vec3 expectLo{-b.size.x * 0.5f, 0, -b.size.z * 0.5f},
            expectHi{b.size.x * 0.5f, b.size.y, b.size.z * 0.5f};
        EXPECT_LT(glm::distance(lo, expectLo), 1e-3f);
        EXPECT_LT(glm::distance(hi, expectHi), 1e-3f);
        for (BoxCollider* c : go.getComponents<BoxCollider>()) {
            // Large buildings are split into several boxes, none longer than the limit. The extent
            // above covers them together and this checks each piece.
            EXPECT_LE(std::max({c->size().x, c->size().y, c->size().z}), kMaxColliderEdge + 1e-3f);
            EXPECT_EQ(c->attachedRigidbody(), nullptr);
        }
    }

    const std::vector<GameObject*> poles = named(root, "_LightV"), spots = named(root, "_Spot_Light");
    const auto poleCount = std::count_if(layout.lamps.begin(), layout.lamps.end(),
                                         [](const Lamp& l) { return l.kind == LampKind::Pole; });
    EXPECT_EQ(static_cast<long>(poles.size()), poleCount);
    // Each lamp that is not a pole must have become a spot lamp, so the two groups add up to all
    // lamps.
    EXPECT_EQ(poles.size() + spots.size(), layout.lamps.size());
    EXPECT_EQ(maker->lampLights().size(), layout.lamps.size());
    for (GameObject* lamp : poles) {
        ASSERT_GT(lamp->transform().childCount(), 0u);
        const Light* light = lamp->transform().child(0)->gameObject().getComponent<Light>();
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->type, Light::Type::Point);
        EXPECT_FALSE(light->enabled()) << "lamps start in daytime";
        EXPECT_NEAR(light->transform().position().y, layout.params.poleLightHeight, 1e-3f);
        EXPECT_NE(lamp->getComponent<MeshRenderer>(), nullptr);
    }
    for (GameObject* lamp : spots) {
        ASSERT_GT(lamp->transform().childCount(), 0u);
        const Light* light = lamp->transform().child(0)->gameObject().getComponent<Light>();
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->type, Light::Type::Spot);
        EXPECT_FALSE(light->enabled());
        // Aimed down at the middle of its crossing.
        const Vec3 from = light->transform().position(), aim = light->transform().forward();
        // Solves from.y + aim.y * t = 0 for the point where the beam meets the ground. From a
        // height of 8 m with aim.y = -0.5, t is 16. For a lamp above the ground, a positive t also
        // proves that it points down.
        const float t = -from.y / aim.y;
        ASSERT_GT(t, 0.f);
        const Vec3 onGround = from + aim * t;
        const auto nearest = std::min_element(
            layout.crossings.begin(), layout.crossings.end(), [&](const Crossing& a, const Crossing& b) {
                return glm::distance(a.center, onGround) < glm::distance(b.center, onGround);
            });
        EXPECT_LT(glm::distance(nearest->center, onGround), 0.01f);
    }
}

TEST_F(CityBuilderTest, RaysDownHitTheGroundAtZeroAcrossTileSeams) {
    build(smallCity());
    const Ground& g = layout.ground;
    GameObject& ground = root->transform().find("Ground")->gameObject();
    // Sample lines on every tile edge (seams and corners where four tiles meet) and between them.
    std::set<float> edgesX, edgesZ;
    // The sets sort the edges and merge equal ones, so a seam shared by two tiles is normally
    // sampled once. World positions are plain sums of position and centre, which holds as long as
    // the tiles are not rotated.
    for (BoxCollider* c : ground.getComponentsInChildren<BoxCollider>()) {
        EXPECT_LE(std::max(c->size().x, c->size().z), 100.f);
        EXPECT_NEAR(c->center().y + c->size().y * 0.5f, 0.f, 1e-6f);
        EXPECT_EQ(c->gameObject().getComponents<BoxCollider>().size(), 1u) << "one tile per object";
        const Vec3 mid = c->transform().position() + c->center();
        for (float s : {-0.5f, 0.5f}) {
            edgesX.insert(mid.x + s * c->size().x);
            edgesZ.insert(mid.z + s * c->size().z);
        }
    }
    // A single tile would give only two edges, so this makes sure there are seams to test.
    ASSERT_GE(edgesX.size(), 4u);
    // Returns each edge plus the quarter points up to the next one: edges at -100 and 0 give -100,
    // -75, -50, -25 and 0. The last edge has no successor and adds only itself. Clamping pulls the
    // outermost samples 0.2 m inside the ground, so that no ray runs down its rim.
    auto samples = [&](const std::set<float>& edges, float center) {
        std::vector<float> out;
        const float lo = center - g.size * 0.5f + 0.2f, hi = center + g.size * 0.5f - 0.2f;
        for (auto it = edges.begin(); it != edges.end(); ++it) {
            const auto next = std::next(it);
            for (float f : {0.f, 0.25f, 0.5f, 0.75f}) {
                if (f > 0 && next == edges.end()) break;
                out.push_back(std::clamp(*it + f * (next == edges.end() ? 0.f : *next - *it), lo, hi));
            }
        }
        return out;
    };
    // Parked cars in the car parks stand on boxes of their own.
    std::vector<Rect> parkedCars;
    for (GameObject* lots : named(root, "OpenLots"))
        for (BoxCollider* c : lots->getComponents<BoxCollider>()) {
            const Vec3 mid = c->transform().position() + c->center();
            parkedCars.push_back({Vec2{mid.x, mid.z} - Vec2{c->size().x, c->size().z} * 0.5f,
                                  Vec2{mid.x, mid.z} + Vec2{c->size().x, c->size().z} * 0.5f});
        }
    // Raised things would stop a ray above zero, so points on or near them are left out. A
    // building may be turned, so its footprint is widened along its own axes by growing the half
    // extents.
    auto occupied = [&](Vec2 p) {
        for (const Rect& r : layout.sidewalks)
            if (r.contains(p, 0.3f)) return true;
        for (const Rect& r : parkedCars)
            if (r.contains(p, 0.3f)) return true;
        for (const Building& b : layout.buildings) {
            test::Footprint f = test::Footprint::of(b);
            f.half += Vec2{0.3f};
            if (f.contains(p)) return true;
        }
        return false;
    };
    int rays = 0;
    for (float x : samples(edgesX, g.center.x)) {
        for (float z : samples(edgesZ, g.center.z)) {
            if (occupied({x, z})) continue;
            // One start is close to the surface and one far above, so both short and long rays
            // must agree on the height.
            for (float from : {1.f, 300.f}) {
                const auto hit = down({x, z}, from);
                ASSERT_TRUE(hit.has_value()) << x << ", " << z << " from " << from;
                EXPECT_NEAR(hit->point.y, 0.f, 1e-3f) << x << ", " << z << " from " << from;
                EXPECT_GT(hit->normal.y, 0.999f);
                ++rays;
            }
        }
    }
    // Guards against passing with next to nothing checked, should the occupied areas swallow most
    // samples.
    EXPECT_GT(rays, 1000);
}

TEST_F(CityBuilderTest, RaysDownHitEveryRoofAtItsHeight) {
    build(smallCity());
    // Without such a building the test would not reach a roof formed by the topmost of several
    // stacked pieces.
    ASSERT_TRUE(std::any_of(layout.buildings.begin(), layout.buildings.end(), [](const Building& b) {
        return b.size.y > kMaxColliderEdge;
    })) << "the layout should hold a building taller than one collider piece";
    for (const Building& b : layout.buildings) {
        const auto hit = down({b.center.x, b.center.z}, b.size.y + 20.f);
        ASSERT_TRUE(hit.has_value());
        EXPECT_NEAR(hit->point.y, b.size.y, 1e-3f);
        // The height alone could come from a neighbour, so the collider that was hit must also
        // belong to an object standing at this building's centre.
        const Vec3 owner = hit->collider->transform().position();
        EXPECT_LT(glm::distance(Vec2(owner.x, owner.z), Vec2(b.center.x, b.center.z)), 1e-3f);
    }
}

// A layout written by hand: one building of each style, one turned, none in a block.
CityLayout handMade() {
    CityLayout l;
    l.ground = {{0, 0, 0}, 400};
    // Takes a position on the ground and lifts the centre by half the height, as layout records
    // expect: the 150 m tower gets its centre at 75 m.
    auto building = [](Vec3 at, Vec3 size, float yaw, BuildingStyle style) {
        Building b;
        b.center = {at.x, size.y * 0.5f, at.z};
        b.size = size;
        b.yaw = yaw;
        b.style = style;
        b.color = {0.5f, 0.4f, 0.3f};
        b.windowsSeed = 5;
        return b;
    };
    l.buildings = {building({0, 0, 0}, {20, 20, 12}, 0.4f, BuildingStyle::FlatRoof),
                   building({60, 0, 0}, {24, 40, 18}, -kPi * 0.5f, BuildingStyle::Stepped),
                   building({-60, 0, 30}, {20, 150, 20}, 0, BuildingStyle::Tower)};
    return l;
}

TEST_F(CityBuilderTest, CollidersFollowTurnedFootprintsOfEveryStyle) {
    layout = handMade();
    root = buildCity(h.world(), layout);
    h.frames(1);
    // The layout has no blocks to group by, so its buildings share a single parent of this name.
    EXPECT_EQ(named(root, "Unplaced").size(), 1u);
    for (const Building& b : layout.buildings) {
        const auto roof = down({b.center.x, b.center.z}, 300);
        ASSERT_TRUE(roof.has_value());
        EXPECT_NEAR(roof->point.y, b.size.y, 1e-3f);
    }
    const Building& turned = layout.buildings[0];
    struct Probe {
        const char* name;
        Vec2 local;
        float expectY;
    };
    // The first building is 20 by 12 m, so its half sizes are 10 and 6, turned by 0.4 rad. Local
    // {0, 8} lies outside it but inside the larger upright box that encloses the turned footprint.
    // Local {10.8, 0} lands about 9.9 m and 4.2 m from the centre along the world axes, which is
    // inside the box as it would stand unturned. Colliders that ignored the yaw, or used the
    // enclosing box, would report 20 there instead of 0.
    const Probe probes[] = {
        {"inside, near a corner", {9.5f, 5.5f}, 20.f},
        {"beyond the side but inside the unturned box's reach", {0, 8.f}, 0.f},
        {"beyond the end", {10.8f, 0}, 0.f},
    };
    for (const Probe& p : probes) {
        const auto hit = down(worldPoint(turned, p.local), 100);
        ASSERT_TRUE(hit.has_value()) << p.name;
        EXPECT_NEAR(hit->point.y, p.expectY, 1e-3f) << p.name;
    }
    ASSERT_FALSE(engine::Log::contains(engine::LogLevel::Error, ""));
    auto* m = root->getComponent<CityMaker>();
    EXPECT_FALSE(m->rebuildBuildings(3)) << "a layout the generator did not make cannot be regenerated";
    EXPECT_TRUE(h.loggedError("rebuildBuildings"));
    // The refusal must come before anything is removed: all three buildings are still there.
    EXPECT_EQ(named(root, "Building").size(), 3u);
}

TEST_F(CityBuilderTest, GeneratedHookRunsAfterBuildAndEachRebuild) {
    struct Seen {
        uint64_t seed;
        size_t buildingObjects;
    };
    std::vector<Seen> seen;
    // The hook list is shared by all makers and has to be filled before the build for the first
    // call to be seen. Counting the objects inside the callback shows what a subscriber finds at
    // that moment, not what is left a frame later.
    CityMaker::onGenerated->push_back([&](CityMaker& m) {
        seen.push_back({m.layout().params.seed, named(&m.gameObject(), "Building").size()});
    });
    build(smallCity());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].seed, 7u);
    EXPECT_EQ(seen[0].buildingObjects, layout.buildings.size());
    // Counted before the rebuild, which may replace only the buildings and must leave streets and
    // crossings alone.
    const size_t pavements = named(root, "Street").size() + named(root, "Crossing").size();

    CityParams other = smallCity();
    other.seed = 99;
    // Generated separately from the same parameters, this is what the maker's own rebuild has to
    // match.
    const CityLayout fresh = generateCity(other);
    ASSERT_NE(fresh.buildings.size(), layout.buildings.size()) << "pick seeds that differ";
    ASSERT_TRUE(maker->rebuildBuildings(99));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].seed, 99u);
    EXPECT_EQ(seen[1].buildingObjects, fresh.buildings.size()) << "the old buildings left at once";
    EXPECT_EQ(maker->layout().buildings.size(), fresh.buildings.size());
    EXPECT_EQ(named(root, "Street").size() + named(root, "Crossing").size(), pavements);
    EXPECT_EQ(maker->spawnPoints().size(), layout.spawnPoints.size());

    h.frames(1);
    // Compares the colliders of the whole world with those below the root. One left over from an
    // old building would appear only in the first count.
    EXPECT_EQ(h->findObjectsOfType<BoxCollider>(true).size(),
              root->getComponentsInChildren<BoxCollider>(true).size())
        << "no collider of the old buildings is left in the world";
    // The rays start at 300 m, so a remnant of a taller old building would stop them above the new
    // roof.
    for (const Building& b : fresh.buildings) {
        const auto hit = down({b.center.x, b.center.z}, 300);
        ASSERT_TRUE(hit.has_value());
        EXPECT_NEAR(hit->point.y, b.size.y, 1e-3f);
    }

    // Resetting the static registry drops the subscribers, so the rebuild below must succeed
    // without adding to seen. The callback holds a reference to that local vector and must not
    // outlive this test.
    engine::StaticRegistry::resetAll();
    EXPECT_TRUE(CityMaker::onGenerated->empty());
    ASSERT_TRUE(maker->rebuildBuildings(7));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(CityBuilderTest, MergedMeshesKeepTheRendererCountLow) {
    // Uses the default parameters instead of the small city, because the limits below are about a
    // city of normal size.
    build(CityParams{});
    size_t renderers = 0;
    for (MeshRenderer* r : root->getComponentsInChildren<MeshRenderer>()) {
        const std::string& owner = r->gameObject().name();
        // Lamps keep one renderer each and would swamp the count; instead, the pole lamps are
        // checked below for sharing one mesh.
        if (owner != "_LightV" && owner != "_Spot_Light") ++renderers;
    }
    EXPECT_LT(renderers, 600u);
    const std::vector<MeshRenderer*> blocks = maker->buildingRenderers();
    EXPECT_LE(blocks.size(), layout.blocks.size());
    // On average a renderer must stand for more than five buildings: 100 buildings allow at most
    // 19 renderers.
    EXPECT_LT(blocks.size() * 5, layout.buildings.size());

    std::set<std::tuple<float, float, float>> colours;
    for (MeshRenderer* r : blocks) {
        EXPECT_EQ(r->sharedMaterials, maker->buildingMaterials);
        ASSERT_EQ(r->mesh->submeshes.size(), 2u);
        EXPECT_GT(r->mesh->submeshes[1].indexCount, 0u) << "window bands";
        // Merged buildings share their materials, so their own colours live in the vertices. The
        // lookup below compares floats exactly, so the layout's colour has to arrive unchanged.
        for (const engine::Color& c : r->mesh->colors) colours.insert({c.r, c.g, c.b});
    }
    for (const Building& b : layout.buildings)
        EXPECT_TRUE(colours.count({b.color.r, b.color.g, b.color.b})) << "each building keeps its colour";

    std::set<const engine::Mesh*> lampMeshes;
    for (GameObject* lamp : named(root, "_LightV"))
        lampMeshes.insert(lamp->getComponent<MeshRenderer>()->mesh.get());
    EXPECT_EQ(lampMeshes.size(), 1u);

    auto nightWalls = std::make_shared<engine::Material>("night walls");
    auto nightWindows = std::make_shared<engine::Material>("night windows");
    // A list with a null entry is refused as a whole. The order follows the submeshes, walls first
    // and windows second.
    EXPECT_FALSE(maker->setBuildingMaterials({nightWalls, nullptr}));
    EXPECT_TRUE(h.loggedError("setBuildingMaterials"));
    ASSERT_TRUE(maker->setBuildingMaterials({nightWalls, nightWindows}));
    for (MeshRenderer* r : maker->buildingRenderers()) {
        ASSERT_EQ(r->sharedMaterials.size(), 2u);
        EXPECT_EQ(r->sharedMaterials[0], nightWalls);
        EXPECT_EQ(r->sharedMaterials[1], nightWindows);
    }
}

TEST_F(CityBuilderTest, CarSizedBoxesComeToRestOnTheSurfaceBelow) {
    build(smallCity());
    const float kerb = CityBuildOptions{}.kerbHeight;
    // Dereferenced without a check, so the city must contain a sidewalk longer than 20 m. A long
    // strip gives the box room to lie flat on it.
    const Rect strip = *std::find_if(layout.sidewalks.begin(), layout.sidewalks.end(),
                                     [](const Rect& r) { return std::max(r.size().x, r.size().y) > 20.f; });
    struct Case {
        const char* name;
        Vec2 at;
        float yaw;
        float surface;
    };
    const SpawnPoint& lane = layout.spawnPoints[3];
    // The box is longest along its own Z axis. On a sidewalk that runs along X it is turned by a
    // quarter so that its 4.2 m follow the strip rather than hang over the kerb.
    const Case cases[] = {
        {"street", {lane.position.x, lane.position.z}, lane.yaw, 0.f},
        {"crossing", {layout.crossings[5].center.x, layout.crossings[5].center.z}, 0.3f, 0.f},
        {"sidewalk", strip.center(), strip.size().x > strip.size().y ? kPi * 0.5f : 0.f, kerb},
    };
    const Vec3 car{1.8f, 1.4f, 4.2f};
    std::vector<GameObject*> boxes;
    for (const Case& c : cases) {
        GameObject* box = h->createObject(c.name);
        // The underside starts 1 m above the surface: on the street the centre begins at 0.7 + 1 =
        // 1.7 m and should come to rest at 0.7 m.
        box->transform().setPosition({c.at.x, c.surface + car.y * 0.5f + 1.f, c.at.y});
        box->transform().setRotation(glm::angleAxis(c.yaw, engine::kUp));
        box->addComponent<engine::Rigidbody>()->setMass(1200);
        box->addComponent<BoxCollider>()->setSize(car);
        boxes.push_back(box);
    }
    // A fall of 1 m takes less than half a second at 9.81 m/s², which leaves about two seconds for
    // the box to settle.
    h.seconds(2.5);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const engine::Transform& t = boxes[i]->transform();
        EXPECT_NEAR(t.position().y, cases[i].surface + car.y * 0.5f, 0.03f) << cases[i].name;
        EXPECT_GT(t.up().y, 0.999f) << cases[i].name << " lies flat";
        EXPECT_LT(glm::length(boxes[i]->getComponent<engine::Rigidbody>()->velocity()), 0.05f)
            << cases[i].name;
    }
}

TEST_F(CityBuilderTest, FlatSidewalksHaveNoColliders) {
    CityBuildOptions flat;
    // Without a kerb the sidewalks are level with the street, so the ground tiles alone carry
    // whatever stands there, as the ray below confirms.
    flat.kerbHeight = 0;
    build(smallCity(), flat);
    EXPECT_TRUE(
        root->transform().find("Pavement")->gameObject().getComponentsInChildren<BoxCollider>().empty());
    const auto hit = down(layout.sidewalks.front().center(), 5);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->point.y, 0.f, 1e-3f);
}

// Names, placements, mesh data and colliders of the whole hierarchy, in order.
void fingerprint(const GameObject& go, std::vector<std::string>& names, std::vector<float>& values) {
    names.push_back(go.name());
    const Vec3 p = go.transform().localPosition();
    // Only the quaternion's y is recorded. For a turn about the up axis it is the sine of half the
    // yaw, so a change of heading shows up here.
    values.insert(values.end(), {p.x, p.y, p.z, go.transform().localRotation().y});
    if (auto* r = go.getComponent<MeshRenderer>()) {
        for (const Vec3& v : r->mesh->positions) values.insert(values.end(), {v.x, v.y, v.z});
        for (const engine::Color& c : r->mesh->colors) values.insert(values.end(), {c.r, c.g, c.b});
    }
    for (BoxCollider* c : go.getComponents<BoxCollider>())
        values.insert(values.end(),
                      {c->center().x, c->center().y, c->center().z, c->size().x, c->size().y, c->size().z});
    for (engine::Transform* c : go.transform().children()) fingerprint(c->gameObject(), names, values);
}

TEST(CityBuilderDeterminism, SameLayoutBuildsTheSameCity) {
    const CityLayout layout = generateCity(smallCity());
    std::vector<std::string> names[2];
    std::vector<float> values[2];
    // Each run has a world of its own that is gone before the next begins. Only strings and
    // numbers are kept, so nothing points into a destroyed world.
    for (int run = 0; run < 2; ++run) {
        Harness h;
        fingerprint(*buildCity(h.world(), layout), names[run], values[run]);
    }
    // Two nearly empty lists would compare equal as well, so the city must first have produced a
    // substantial amount of data. The values are then compared exactly, without tolerance.
    EXPECT_GT(values[0].size(), 10000u);
    EXPECT_EQ(names[0], names[1]);
    EXPECT_EQ(values[0], values[1]);
}

TEST(CityBuilderBadInput, BrokenRecordsAreLoggedAndSkipped) {
    CityParams params = smallCity();
    params.blocksX = params.blocksZ = 2;
    const CityLayout good = generateCity(params);
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::function<void(CityLayout&, CityBuildOptions&)> spoil;
        const char* logged;  // null: nothing logged
    };
    // Each case after the first breaks one record or option. The expected text names the kind and
    // the count, so skipping a second record of that kind would fail as well.
    const Case cases[] = {
        {"clean layout", [](CityLayout&, CityBuildOptions&) {}, nullptr},
        {"building of NaN size", [&](CityLayout& l, CityBuildOptions&) { l.buildings[0].size.x = nan; },
         "skipped 1 buildings"},
        {"building of 10^9 m", [](CityLayout& l, CityBuildOptions&) { l.buildings[1].size.y = 1e9f; },
         "skipped 1 buildings"},
        {"lamp at infinity",
         [](CityLayout& l, CityBuildOptions&) {
             l.lamps[2].position.x = std::numeric_limits<float>::infinity();
         },
         "skipped 1 lamps"},
        {"street of NaN width", [&](CityLayout& l, CityBuildOptions&) { l.streets[0].width = nan; },
         "skipped 1 streets"},
        {"inside-out sidewalk",
         [](CityLayout& l, CityBuildOptions&) { std::swap(l.sidewalks[0].min, l.sidewalks[0].max); },
         "skipped 1 sidewalks"},
        {"spawn point at NaN", [&](CityLayout& l, CityBuildOptions&) { l.spawnPoints[0].yaw = nan; },
         "skipped 1 spawn points"},
        {"negative ground", [](CityLayout& l, CityBuildOptions&) { l.ground.size = -5; }, "no ground"},
        {"kerb of 3 m", [](CityLayout&, CityBuildOptions& o) { o.kerbHeight = 3; }, "kerbHeight 3"},
        {"kerb of NaN", [&](CityLayout&, CityBuildOptions& o) { o.kerbHeight = nan; }, "kerbHeight nan"},
    };
    for (const Case& c : cases) {
        Harness h;
        // Every case spoils a fresh copy, so the damage cannot carry over to the next one.
        CityLayout layout = good;
        CityBuildOptions options;
        c.spoil(layout, options);
        GameObject* root = buildCity(h.world(), layout, options);
        h.frames(2);
        ASSERT_NE(root, nullptr) << c.name;
        // A null entry demands a log without any lines at all, not merely one without errors.
        if (c.logged)
            EXPECT_TRUE(h.loggedError(c.logged)) << c.name;
        else
            EXPECT_TRUE(engine::Log::captured().empty()) << c.name;
        // The rest of the city still stands.
        EXPECT_GE(named(root, "Building").size() + 1, layout.buildings.size()) << c.name;
        // One broken record may cost one object at most: with 40 spawn points in the layout, 39 or
        // 40 may be built.
        EXPECT_GE(root->getComponent<CityMaker>()->spawnPoints().size() + 1, layout.spawnPoints.size())
            << c.name;
    }
}

}  // namespace
}  // namespace city
