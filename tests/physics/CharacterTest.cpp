/*
 * Moves a character through small static scenes and checks where it ends up and what it reports
 * touching. The fixture builds a fresh world with ground and one character; a test adds its
 * obstacles, moves the character frame by frame and compares the final position with one worked
 * out from the obstacle's faces. A move takes effect at once, so the world is stepped only where
 * trigger events are needed. The terrain cases reuse the same fixture with parameters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "engine/base/Log.h"
#include "tests/physics/PhysicsTestUtil.h"

namespace engine::phys::test {
namespace {

constexpr float kRadius = 0.4f;
constexpr float kHalfHeight = 0.9f;
// Largest gap allowed between the character and what it touches. Paired with a one-sided check, a
// wall face at 2.5 accepts x from 2.075 to 2.1 but no overlap.
constexpr float kSkinTolerance = 0.025f;

// Walks with a constant velocity and a steady downward push, as a caller adding gravity would.
CharacterMoveFlags walk(World& w, CharacterId c, Vec3 velocity, int frames) {
    CharacterMoveFlags flags;
    // Each move overwrites flags, so the caller gets the contacts of the last frame, not a union
    // over the walk.
    for (int i = 0; i < frames; ++i) flags = w.move(c, (velocity + Vec3(0, -3, 0)) * kDt);
    return flags;
}

class CharacterTest : public testing::Test {
protected:
    void SetUp() override {
        addGround(w);
        c = w.createCharacter({.radius = kRadius, .height = 2 * kHalfHeight, .position = {0, 1, 0}});
        ASSERT_TRUE(w.isValid(c));
    }
    void addStatic(Vec3 position, Vec3 halfExtents, Quat rotation = Quat(1, 0, 0, 0)) {
        BodyId b = w.createBody({.type = BodyType::Static, .position = position, .rotation = rotation});
        w.addShape(b, {.geometry = ShapeGeometry::box(halfExtents)});
    }
    World w{Vec3(0, -10, 0)};
    CharacterId c;
};

TEST_F(CharacterTest, FallsAndStandsOnTheGround) {
    w.setCharacterPosition(c, {0, 3, 0});
    CharacterMoveFlags flags;
    float vy = 0;
    for (int i = 0; i < 90; ++i) {
        // Move takes a displacement, so the test builds up falling speed itself. Once grounded, it
        // falls back to a small push that keeps contact without the speed growing. The 2.1 m drop
        // takes about 39 of the 90 frames.
        vy = flags.grounded ? -1.f : vy - 10 * kDt;
        flags = w.move(c, {0, vy * kDt, 0});
    }
    EXPECT_TRUE(flags.grounded);
    EXPECT_FALSE(flags.sides);
    EXPECT_NEAR(w.characterPosition(c).y, kHalfHeight, kSkinTolerance);
    EXPECT_GE(w.characterPosition(c).y, kHalfHeight);

    flags = w.move(c, {0, 0, 0});  // standing still still finds the ground
    EXPECT_TRUE(flags.grounded);
}

TEST_F(CharacterTest, WalksUpToAWallAndStops) {
    addStatic({3, 2, 0}, {0.5f, 2, 5});  // face at x = 2.5
    CharacterMoveFlags flags = walk(w, c, {2, 0, 0}, 120);
    EXPECT_TRUE(flags.sides);
    EXPECT_TRUE(flags.grounded);
    EXPECT_NEAR(w.characterPosition(c).x, 2.5f - kRadius, kSkinTolerance);
    EXPECT_LE(w.characterPosition(c).x, 2.5f - kRadius);
    EXPECT_NEAR(w.characterPosition(c).y, kHalfHeight, kSkinTolerance);
}

TEST_F(CharacterTest, SlidesAlongAWallHitAtAnAngle) {
    addStatic({3, 2, 0}, {0.5f, 2, 5});
    walk(w, c, {2, 0, 2}, 90);  // 3 m along z, blocked along x
    EXPECT_NEAR(w.characterPosition(c).x, 2.5f - kRadius, kSkinTolerance);
    EXPECT_NEAR(w.characterPosition(c).z, 3, 0.05f);
}

TEST_F(CharacterTest, ReportsACeilingWhenMovingUp) {
    addStatic({0, 2.5f, 0}, {2, 0.5f, 2});  // underside at y = 2
    // Settles from y = 1 to the standing height 0.9. That puts the head at 1.8, so the next move
    // has only 0.2 of room and must be cut short.
    w.move(c, {0, -0.2f, 0});
    CharacterMoveFlags flags = w.move(c, {0, 1, 0});
    EXPECT_TRUE(flags.above);
    EXPECT_NEAR(w.characterPosition(c).y + kHalfHeight, 2, kSkinTolerance);
    EXPECT_LE(w.characterPosition(c).y + kHalfHeight, 2);
}

TEST_F(CharacterTest, IsPushedOutOfGeometryItWasPlacedIn) {
    addStatic({1, 1, 0}, {0.5f, 1, 0.5f});
    w.setCharacterPosition(c, {0.3f, 1, 0});  // overlaps the box by 0.2
    // A zero displacement still has to resolve the overlap, here by pushing the character back to
    // about x = 0.1.
    w.move(c, {0, 0, 0});
    EXPECT_LE(w.characterPosition(c).x, 0.5f - kRadius + 0.01f);
}

struct TerrainCase {
    const char* name;
    float stepHeight;  // > 0: a step at x = 2; else a ramp of -stepHeight degrees from x = 2
    bool climbs;
    friend void PrintTo(const TerrainCase& c, std::ostream* os) { *os << c.name; }
};

class CharacterTerrainTest : public CharacterTest, public testing::WithParamInterface<TerrainCase> {};

// Step offset 0.3 and slope limit 45 degrees (the defaults).
TEST_P(CharacterTerrainTest, ClimbsLowStepsAndGentleSlopesOnly) {
    const TerrainCase& t = GetParam();
    if (t.stepHeight > 0) {
        // Centre 7 minus half extent 5 puts the near face at x = 2; raising the centre by half the
        // step height puts the bottom on the ground.
        addStatic({7, t.stepHeight / 2, 0}, {5, t.stepHeight / 2, 5});
    } else {
        Quat tilt = glm::angleAxis(glm::radians(-t.stepHeight), Vec3(0, 0, 1));
        // Places the box so that its upper near edge, local (-5, 0.5), lands on (2, 0) after the
        // tilt. The ramp then starts flush with the ground, with no lip to act as a step.
        addStatic(Vec3(2, 0, 0) + tilt * Vec3(5, -0.5f, 0), {5, 0.5f, 5}, tilt);
    }
    CharacterMoveFlags flags = walk(w, c, {2, 0, 0}, 180);
    Vec3 p = w.characterPosition(c);
    if (t.climbs) {
        EXPECT_GT(p.x, 4);
        EXPECT_TRUE(flags.grounded);
        if (t.stepHeight > 0) {
            EXPECT_NEAR(p.y, kHalfHeight + t.stepHeight, kSkinTolerance);
        } else {
            // Measuring from 2.5 instead of the ramp's foot at 2 leaves some slack: at 20 degrees
            // the bound is about 0.18 lower.
            EXPECT_GT(p.y, kHalfHeight + (p.x - 2.5f) * std::tan(glm::radians(-t.stepHeight)));
        }
    } else {
        EXPECT_LT(p.x, 2);
        EXPECT_TRUE(flags.sides);
        EXPECT_LT(p.y, kHalfHeight + 0.1f);
    }
}

INSTANTIATE_TEST_SUITE_P(Terrain, CharacterTerrainTest,
                         testing::Values(TerrainCase{"LowStep", 0.2f, true},
                                         TerrainCase{"HighStep", 0.5f, false},
                                         TerrainCase{"GentleRamp", -20, true},
                                         TerrainCase{"SteepRamp", -60, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterTest, OwnsABodyThatTriggersAndRaysSee) {
    BodyId zone = w.createBody({.type = BodyType::Static, .position = {2, 1, 0}});
    ShapeId gate = w.addShape(zone, {.geometry = ShapeGeometry::box({0.2f, 1, 1}), .isTrigger = true});
    BodyId body = w.characterBody(c);
    int enters = 0;
    for (int i = 0; i < 90; ++i) {
        // Covers 3 m in 90 frames, right through the gate at x = 1.8 to 2.2. The overlap lasts
        // many steps but must give a single enter.
        w.move(c, Vec3(2, -3, 0) * kDt);
        w.step(kDt);
        for (const ContactEvent& e : w.events())
            if (e.kind == ContactEventKind::TriggerEnter && e.a.shape == gate && e.b.body == body) ++enters;
    }
    EXPECT_EQ(enters, 1);
    // The ray starts near x = -2 and crosses the gate before it reaches the character near 2.6, so
    // a trigger must not stop it.
    auto hit = w.raycast(w.characterPosition(c) + Vec3(-5, 0, 0), {1, 0, 0}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->body, body);

    Log::startCapture();
    // The character owns this body, so destroying it directly is refused with an error;
    // destroyCharacter below is what releases it.
    w.destroyBody(body);
    EXPECT_TRUE(Log::contains(LogLevel::Error, "belongs to a character"));
    Log::stopCapture();
    w.destroyCharacter(c);
    EXPECT_FALSE(w.isValid(body));
}

TEST(Character, BadDescriptionsAreRejected) {
    World w;
    Log::startCapture();
    EXPECT_FALSE(w.isValid(w.createCharacter({.radius = 0.5f, .height = 0.8f})));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "height at least twice"));
    EXPECT_FALSE(w.isValid(w.createCharacter({.slopeLimitDeg = 120})));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "slopeLimitDeg"));
    Log::stopCapture();
    // A valid character brings a body with it, so a rejected one must not leave a body behind.
    EXPECT_EQ(w.bodyCount(), 0u);
}

}  // namespace
}  // namespace engine::phys::test
