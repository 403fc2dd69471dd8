/*
 * Checks World's spatial queries: single, batched and all-hit rays, sphere sweeps and sphere
 * overlaps. Most tests share one row of static shapes along +x, where box i has its near face at 3
 * * (i + 1) - 0.5, so expected distances follow from the box index. Case tables name the expected
 * shape by that index, with 3 for the trigger and -1 for a miss. The worlds are never stepped, so
 * a query has to see shapes as soon as they are added, switched off or filtered out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <vector>

#include "engine/base/Log.h"
#include "tests/physics/PhysicsTestUtil.h"

namespace engine::phys::test {
namespace {

// Unit boxes at x = 3, 6, 9 (near faces at 2.5, 5.5, 8.5) and a trigger slab at x = 1.
class RayScene : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            // Body data starts at 100 and shape data at 0, so a hit that mixed up the two fields
            // would show.
            boxes[i] = w.createBody({.type = BodyType::Static,
                                     .position = {3.f * float(i + 1), 0, 0},
                                     .userData = uint64_t(100 + i)});
            shapes[i] =
                w.addShape(boxes[i], {.geometry = ShapeGeometry::box(Vec3(0.5f)), .userData = uint64_t(i)});
        }
        // The slab is 0.2 m thick, so its near face is at x = 0.9, in front of all the boxes. It
        // reaches 2 m up and down, so off-axis sweeps cross it too.
        gate = w.createBody({.type = BodyType::Static, .position = {1, 0, 0}});
        gateShape = w.addShape(gate, {.geometry = ShapeGeometry::box({0.1f, 2, 2}), .isTrigger = true});
    }
    World w{Vec3(0, -10, 0)};
    BodyId boxes[3];
    ShapeId shapes[3];
    BodyId gate;
    ShapeId gateShape;
};

TEST_F(RayScene, HitsTheNearestSolidShape) {
    // The direction has length 5, yet the distance below is 2.5 and not 0.5: distances are in
    // metres, not in multiples of the direction.
    auto hit = w.raycast({0, 0, 0}, {5, 0, 0}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->body, boxes[0]);
    EXPECT_EQ(hit->shape, shapes[0]);
    EXPECT_NEAR(hit->distance, 2.5f, 1e-3f);
    EXPECT_NEAR(hit->point.x, 2.5f, 1e-3f);
    EXPECT_NEAR(hit->normal.x, -1, 1e-4f);
    EXPECT_EQ(hit->userData, 0u);
    EXPECT_EQ(hit->bodyUserData, 100u);
}

struct RayCase {
    const char* name;
    // The first near face is at 2.5, so 2.4 falls just short of it.
    float maxDistance;
    bool ignoreFirst;
    bool hitTriggers;
    int expected;  // index of the box, 3 for the trigger, -1 for no hit
    friend void PrintTo(const RayCase& c, std::ostream* os) { *os << c.name; }
};

class RayOptionTest : public RayScene, public testing::WithParamInterface<RayCase> {};

TEST_P(RayOptionTest, HonoursDistanceIgnoreBodyAndTriggers) {
    const RayCase& c = GetParam();
    // A default BodyId is null and so ignores no body.
    RayOptions options{.ignoreBody = c.ignoreFirst ? boxes[0] : BodyId{}, .hitTriggers = c.hitTriggers};
    auto hit = w.raycast({0, 0, 0}, {1, 0, 0}, c.maxDistance, options);
    if (c.expected < 0) {
        EXPECT_FALSE(hit);
        return;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape, c.expected == 3 ? gateShape : shapes[c.expected]);
}

// With triggers on, the slab wins whether or not box 0 is ignored, as it lies nearer. The last
// case shows that an infinite length is valid for a ray.
INSTANTIATE_TEST_SUITE_P(
    Rays, RayOptionTest,
    testing::Values(RayCase{"Nearest", 100, false, false, 0}, RayCase{"TooShort", 2.4f, false, false, -1},
                    RayCase{"IgnoreFirst", 100, true, false, 1}, RayCase{"Triggers", 100, false, true, 3},
                    RayCase{"TriggersIgnoreFirst", 100, true, true, 3},
                    RayCase{"InfiniteDistance", std::numeric_limits<float>::infinity(), false, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The closest-hit queries with a filter: rejected shapes are passed through, not stopped at.
TEST_F(RayScene, AcceptFilterPassesThroughRejectedShapes) {
    struct FilterCase {
        uint64_t rejectBelow;  // shapes whose user data is below this are rejected
        int expected;          // index of the box, -1 for no hit
    };
    for (const FilterCase c : {FilterCase{0, 0}, FilterCase{1, 1}, FilterCase{2, 2}, FilterCase{3, -1}}) {
        RayOptions options;
        // Only the address is handed over, so c must stay alive until both queries below have
        // returned.
        options.acceptContext = &c.rejectBelow;
        options.accept = [](const void* below, uint64_t userData) {
            // Shape data equals the box index, so rejectBelow = 2 refuses boxes 0 and 1 and the
            // query goes on to box 2, while 3 refuses all of them.
            return userData >= *static_cast<const uint64_t*>(below);
        };
        const auto ray = w.raycast({0, 0, 0}, {1, 0, 0}, 100, options);
        const auto sweep = w.sphereCast({0, 0, 0}, 0.2f, {1, 0, 0}, 100, options);
        if (c.expected < 0) {
            EXPECT_FALSE(ray) << c.rejectBelow;
            EXPECT_FALSE(sweep) << c.rejectBelow;
            continue;
        }
        ASSERT_TRUE(ray && sweep) << c.rejectBelow;
        EXPECT_EQ(ray->shape, shapes[c.expected]);
        EXPECT_EQ(sweep->shape, shapes[c.expected]);
        // For box 1 the ray travels 6 - 0.5 = 5.5 m. The sphere of radius 0.2 stops that much
        // earlier, at 5.3 m, and gets a looser tolerance.
        EXPECT_NEAR(ray->distance, 3.f * float(c.expected + 1) - 0.5f, 1e-3f);
        EXPECT_NEAR(sweep->distance, 3.f * float(c.expected + 1) - 0.7f, 1e-2f);
    }
}

// A batch gives each ray what it would get alone: the nearest hit, a miss when too short, nothing for
// a bad ray (logged), and the ignored body passed through.
TEST_F(RayScene, BatchedRaysMatchSingleRays) {
    // In order: along the row, too short, from the gap behind box 0, down onto box 1, up and away,
    // no direction at all, and back from beyond box 2.
    const std::vector<World::Ray> rays = {{{0, 0, 0}, {1, 0, 0}, 100},  {{0, 0, 0}, {1, 0, 0}, 2.4f},
                                          {{4, 0, 0}, {1, 0, 0}, 100},  {{6, 3, 0}, {0, -1, 0}, 5},
                                          {{6, 3, 0}, {0, 1, 0}, 5},    {{0, 0, 0}, {0, 0, 0}, 5},
                                          {{10, 0, 0}, {-1, 0, 0}, 100}};
    // Ignoring box 0 changes only the first ray, which then reaches box 1; the others never had
    // box 0 as their hit.
    for (const bool ignoreFirst : {false, true}) {
        const RayOptions options{.ignoreBody = ignoreFirst ? boxes[0] : BodyId{}};
        // One slot for each ray, in the same order; raycastBatch writes its results here.
        std::vector<std::optional<RayHit>> batch(rays.size());
        Log::startCapture();
        w.raycastBatch(rays.data(), rays.size(), batch.data(), options);
        // The ray of zero direction causes this error in both passes, while the rest of the batch
        // must still be answered.
        EXPECT_TRUE(Log::contains(LogLevel::Error, "raycastBatch"));
        Log::stopCapture();
        for (size_t i = 0; i < rays.size(); ++i) {
            Log::startCapture();
            // The single query is the reference. It meets the same bad ray, so an error is
            // expected here as well.
            const auto single = w.raycast(rays[i].origin, rays[i].direction, rays[i].maxDistance, options);
            Log::stopCapture();
            // Must be an ASSERT: once both agree, testing single alone is enough to dereference
            // either.
            ASSERT_EQ(batch[i].has_value(), single.has_value()) << "ray " << i;
            if (!single) continue;
            EXPECT_EQ(batch[i]->shape, single->shape) << "ray " << i;
            EXPECT_NEAR(batch[i]->distance, single->distance, 1e-4f) << "ray " << i;
            EXPECT_NEAR(glm::distance(batch[i]->normal, single->normal), 0.f, 1e-4f) << "ray " << i;
        }
        // Agreement alone would also hold if both queries missed everything, so a few known
        // results are pinned down.
        EXPECT_TRUE(batch[0] && batch[3] && batch[6]);
        EXPECT_FALSE(batch[1]);
    }
}

// Rays against boxes (an exact slab test) agree with Bullet's general convex cast on a hull of the same
// corners: turned boxes, compound children, every face, and no hit for a ray starting inside.
TEST(Rays, BoxesAgreeWithTheSameHull) {
    World w{Vec3(0, -10, 0)};
    const Vec3 half{1.f, 0.5f, 2.f};
    std::vector<Vec3> corners;
    // The three low bits of i choose the signs of x, y and z, which gives each corner once: i = 5
    // is (+, -, +).
    for (int i = 0; i < 8; ++i)
        corners.push_back({i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z});
    const Quat turn = glm::angleAxis(0.5f, glm::normalize(Vec3(0.3f, 1, 0.2f)));
    // The bodies are 100 m apart and the rays 20 m long, so no ray meant for one can reach the
    // other.
    const Vec3 boxAt{0, 0, 0}, hullAt{100, 0, 0};
    // Each as the second child of a compound, turned and offset inside the body.
    for (const auto& [at, geometry] :
         {std::pair{boxAt, ShapeGeometry::box(half)}, std::pair{hullAt, ShapeGeometry::convex(corners)}}) {
        BodyId b = w.createBody({.type = BodyType::Static, .position = at});
        // The small sphere only serves to make the body a compound, and both bodies get the same
        // one.
        w.addShape(b, {.geometry = ShapeGeometry::sphere(0.1f), .localPosition = {0, 10, 0}});
        w.addShape(
            b, {.geometry = geometry, .localPosition = {0.5f, 0, 0}, .localRotation = turn, .userData = 7});
    }
    int hits = 0;
    for (int i = 0; i < 40; ++i) {
        // a walks round the vertical axis, while e cycles through seven elevations from -1.2 to
        // 1.2 radians, so the rays come from all around, above and below.
        const float a = float(i) * 0.61f, e = float(i % 7) * 0.4f - 1.2f;
        const Vec3 dir = -Vec3(std::cos(a) * std::cos(e), std::sin(e), std::sin(a) * std::cos(e));
        // Starts 6 m back from the box centre, outside its 2.3 m half diagonal. The lift of 0, 0.2
        // or 0.4 m keeps the rays from all aiming at the centre.
        const Vec3 from = Vec3(0.5f, 0, 0) - dir * 6.f + Vec3(0, 0.2f * float(i % 3), 0);
        const auto box = w.raycast(boxAt + from, dir, 20);
        const auto hull = w.raycast(hullAt + from, dir, 20);
        ASSERT_EQ(box.has_value(), hull.has_value()) << "ray " << i;
        if (!box) continue;
        ++hits;
        EXPECT_EQ(box->userData, 7u);
        // The hull's 1 cm margin (and the cast's tolerance) put its surface up to 2.5 cm further out.
        const float margin = 0.025f / std::max(0.05f, std::abs(glm::dot(dir, box->normal)));
        // A surface moved out by d shortens a ray by d / cos of its angle to the normal: 0.025 m
        // head on, 0.05 m at 60 degrees. The floor of 0.05 on the cosine caps the allowance at 0.5
        // m for grazing rays.
        EXPECT_NEAR(box->distance, hull->distance, margin) << "ray " << i;
        EXPECT_GT(glm::dot(box->normal, hull->normal), 0.95f) << "ray " << i;
    }
    // Without this, two queries that both missed every time would pass.
    EXPECT_GT(hits, 30);
    EXPECT_FALSE(w.raycast(Vec3(0.5f, 0, 0), {1, 0, 0}, 20)) << "a ray from inside the box leaves it";
}

TEST_F(RayScene, RaycastAllReturnsEveryHitNearestFirst) {
    auto hits = w.raycastAll({0, 0, 0}, {1, 0, 0}, 100, {.hitTriggers = true});
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].shape, gateShape);
    // The slab takes slot 0, so box i is found at i + 1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(hits[size_t(i + 1)].shape, shapes[i]);
    for (size_t i = 1; i < hits.size(); ++i) EXPECT_LT(hits[i - 1].distance, hits[i].distance);
}

TEST_F(RayScene, DisabledShapesAreNotHit) {
    // The body and its shape id stay; only the queries stop seeing the shape, so the ray goes on
    // to box 1.
    w.setShapeEnabled(shapes[0], false);
    auto hit = w.raycast({0, 0, 0}, {1, 0, 0}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape, shapes[1]);
}

TEST_F(RayScene, BadInputIsLoggedAndMisses) {
    Log::startCapture();
    // Each kind of bad input has its own message. A bad query still returns normally, with an
    // empty result.
    EXPECT_FALSE(w.raycast({0, 0, 0}, {0, 0, 0}, 10));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "zero length"));
    EXPECT_TRUE(w.raycastAll({std::nanf(""), 0, 0}, {1, 0, 0}, 10).empty());
    EXPECT_TRUE(Log::contains(LogLevel::Error, "must be finite"));
    EXPECT_FALSE(w.raycast({0, 0, 0}, {1, 0, 0}, -3));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "must not be negative"));
    Log::stopCapture();
}

// A sphere of radius 0.4 swept along +x from the origin: its surface reaches box 0's face at 2.5 after
// 2.1 m. Cases off the axis show what a ray would miss: the sphere still touches a box its centre passes by.
struct SweepCase {
    const char* name;
    Vec3 origin;
    float radius;
    float maxDistance;
    bool ignoreFirst;
    bool hitTriggers;
    int expected;  // box index, 3 for the trigger, -1 for no hit
    // How far the centre travels before contact; not read when no hit is expected.
    float distance;
    friend void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }
};

class SphereCastTest : public RayScene, public testing::WithParamInterface<SweepCase> {};

TEST_P(SphereCastTest, StopsWhereTheSphereFirstTouches) {
    const SweepCase& c = GetParam();
    RayOptions options{.ignoreBody = c.ignoreFirst ? boxes[0] : BodyId{}, .hitTriggers = c.hitTriggers};
    // The direction has length 2, so this also checks that distances do not scale with it.
    auto hit = w.sphereCast(c.origin, c.radius, {2, 0, 0}, c.maxDistance, options);
    if (c.expected < 0) {
        EXPECT_FALSE(hit);
        return;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape, c.expected == 3 ? gateShape : shapes[c.expected]);
    EXPECT_EQ(hit->body, c.expected == 3 ? gate : boxes[c.expected]);
    EXPECT_NEAR(hit->distance, c.distance, 0.03f);
    // Only a sweep along the axis meets a face squarely. Off the axis the contact is on an edge
    // and the normal tilts, so these values would not hold.
    if (c.expected < 3 && c.origin.y == 0.f) {
        EXPECT_NEAR(hit->point.x, 3.f * float(c.expected + 1) - 0.5f, 0.02f) << "on the near face";
        EXPECT_NEAR(hit->normal.x, -1.f, 0.02f);
    }
}

// On the axis the distance is the near face less the radius: 2.5 - 0.4 = 2.1, 5.5 - 0.4 = 5.1 with
// box 0 ignored, and 0.9 - 0.4 = 0.5 for the trigger.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, SphereCastTest,
    testing::Values(SweepCase{"Nearest", {0, 0, 0}, 0.4f, 100, false, false, 0, 2.1f},
                    SweepCase{"TooShort", {0, 0, 0}, 0.4f, 2.f, false, false, -1, 0},
                    SweepCase{"IgnoreFirst", {0, 0, 0}, 0.4f, 100, true, false, 1, 5.1f},
                    SweepCase{"Triggers", {0, 0, 0}, 0.4f, 100, false, true, 3, 0.5f},
                    // The centre passes 0.3 m above the boxes' tops: a ray misses, the sphere meets box
                    // 0's top edge where its centre is 0.4 m from it, at x = 2.5 - sqrt(0.4² - 0.3²).
                    SweepCase{"OffAxisGrazes", {0, 0.8f, 0}, 0.4f, 100, false, false, 0, 2.2354f},
                    SweepCase{"OffAxisMissesWhenSmall", {0, 0.8f, 0}, 0.2f, 100, false, false, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RayScene, SphereCastBadInputIsLoggedAndMisses) {
    Log::startCapture();
    EXPECT_FALSE(w.sphereCast({0, 0, 0}, 0.5f, {0, 0, 0}, 10));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "sphereCast: direction has zero length"));
    EXPECT_FALSE(w.sphereCast({0, std::nanf(""), 0}, 0.5f, {1, 0, 0}, 10));
    // Unlike a ray's length, the radius may not be infinite.
    EXPECT_FALSE(w.sphereCast({0, 0, 0}, std::numeric_limits<float>::infinity(), {1, 0, 0}, 10));
    EXPECT_TRUE(
        Log::contains(LogLevel::Error, "sphereCast: origin, radius, direction and distance must be finite"));
    EXPECT_FALSE(w.sphereCast({0, 0, 0}, 0.f, {1, 0, 0}, 10));
    EXPECT_FALSE(w.sphereCast({0, 0, 0}, 0.5f, {1, 0, 0}, -1));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "radius must be positive"));
    Log::stopCapture();
    EXPECT_FALSE(w.sphereCast({0, 0, 0}, 0.5f, {1, 0, 0}, 0)) << "a zero sweep meets nothing";
}

TEST_F(RayScene, SphereCastStartingInsideAShapeGoesOnToTheNext) {
    // The start is the centre of box 0, which is left out just as for a ray that starts inside a
    // box.
    auto hit = w.sphereCast({3, 0, 0}, 0.2f, {1, 0, 0}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape, shapes[1]);
    EXPECT_NEAR(hit->distance, 5.5f - 0.2f - 3.f, 0.03f);
}

TEST(Rays, ReportTheChildShapeOfACompound) {
    World w;
    BodyId b = w.createBody({.type = BodyType::Static});
    w.addShape(b, {.geometry = ShapeGeometry::sphere(0.5f), .localPosition = {0, 0, 0}});
    ShapeId high = w.addShape(b, {.geometry = ShapeGeometry::box(Vec3(0.5f)), .localPosition = {0, 3, 0}});
    // At y = 3 the ray passes well above the sphere, so the hit must name the second child and not
    // the first or the body as a whole. The box's near face is at x = -0.5, 4.5 m from the start.
    auto hit = w.raycast({-5, 3, 0}, {1, 0, 0}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape, high);
    EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
}

struct OverlapCase {
    const char* name;
    Vec3 center;
    float radius;
    bool hitTriggers;
    bool expectBox;
    bool expectTrigger;
    friend void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }
};

class OverlapTest : public testing::TestWithParam<OverlapCase> {};

// A 2 m static box at the origin and a trigger sphere of radius 1 at x = 10.
TEST_P(OverlapTest, ReportsOnlyRealGeometricOverlap) {
    const OverlapCase& c = GetParam();
    World w;
    BodyId box = w.createBody({.type = BodyType::Static});
    ShapeId boxShape = w.addShape(box, {.geometry = ShapeGeometry::box(Vec3(1))});
    BodyId zone = w.createBody({.type = BodyType::Static, .position = {10, 0, 0}});
    ShapeId trigger = w.addShape(zone, {.geometry = ShapeGeometry::sphere(1), .isTrigger = true});
    // The vectors are compared in order, so when both shapes overlap the box has to be reported
    // before the trigger.
    std::vector<ShapeId> expected;
    if (c.expectBox) expected.push_back(boxShape);
    if (c.expectTrigger) expected.push_back(trigger);
    EXPECT_EQ(w.overlapSphere(c.center, c.radius, c.hitTriggers), expected);
}

// The box corner is sqrt(3 * 0.5²) = 0.866 m from (1.5, 1.5, 1.5). A radius of 0.6 overlaps the
// bounds but not the box, while 0.9 reaches it. From x = 5 both surfaces are 4 m away, within 4.5.
// A sphere wholly inside the box counts as overlapping.
INSTANTIATE_TEST_SUITE_P(
    Overlap, OverlapTest,
    testing::Values(OverlapCase{"NearCornerBoundsOnly", {1.5f, 1.5f, 1.5f}, 0.6f, false, false, false},
                    OverlapCase{"ReachesCorner", {1.5f, 1.5f, 1.5f}, 0.9f, false, true, false},
                    OverlapCase{"TouchesFace", {1.5f, 0, 0}, 0.6f, false, true, false},
                    OverlapCase{"Inside", {0.2f, 0, 0}, 0.1f, false, true, false},
                    OverlapCase{"TriggerSkipped", {10, 0, 0}, 0.5f, false, false, false},
                    OverlapCase{"TriggerWanted", {10, 0, 0}, 0.5f, true, false, true},
                    OverlapCase{"BothAtOnce", {5, 0, 0}, 4.5f, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Overlap, BadRadiusIsLogged) {
    World w;
    Log::startCapture();
    EXPECT_TRUE(w.overlapSphere({0, 0, 0}, -1).empty());
    EXPECT_TRUE(Log::contains(LogLevel::Error, "radius"));
    Log::stopCapture();
}

}  // namespace
}  // namespace engine::phys::test
