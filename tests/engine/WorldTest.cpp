#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/base/Random.h"
#include "engine/core/World.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

std::vector<int> draws(Random& r, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(r.range(0, 1 << 30));
    return out;
}

}  // namespace

// Each world's gameplay sequence depends on its own seed only: a second world starting, or drawing
// in between, leaves the first one's sequence alone.
TEST(WorldTest, EachWorldOwnsItsRandomSequence) {
    Random expectA(7), expectB(8);
    World a({.seed = 7});
    const int firstA = a.random().range(0, 1 << 30);
    World b({.seed = 8});
    EXPECT_EQ(firstA, expectA.range(0, 1 << 30));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(b.random().range(0, 1 << 30), expectB.range(0, 1 << 30));
        EXPECT_EQ(a.random().range(0, 1 << 30), expectA.range(0, 1 << 30)) << "draw " << i;
    }
}

TEST(WorldTest, SameSeedSameSequenceWhateverRanBefore) {
    std::vector<int> first;
    {
        World w({.seed = 42});
        first = draws(w.random(), 8);
    }
    World noise({.seed = 3});
    draws(noise.random(), 100);
    World again({.seed = 42});
    EXPECT_EQ(draws(again.random(), 8), first);
}

// The current world is the newest live one, whatever order worlds end in; an ended world is never
// current again.
TEST(WorldTest, CurrentWorldFollowsLiveWorldsInAnyEndOrder) {
    ASSERT_EQ(World::currentOrNull(), nullptr);
    auto a = std::make_unique<World>();
    auto b = std::make_unique<World>();
    auto c = std::make_unique<World>();
    EXPECT_EQ(World::currentOrNull(), c.get());
    b.reset();  // a middle world ends first
    EXPECT_EQ(World::currentOrNull(), c.get());
    a.reset();  // then the oldest
    EXPECT_EQ(World::currentOrNull(), c.get());
    c.reset();
    EXPECT_EQ(World::currentOrNull(), nullptr) << "an ended world is still current";

    auto d = std::make_unique<World>();
    auto e = std::make_unique<World>();
    d.reset();  // older first: the newer one stays current
    EXPECT_EQ(World::currentOrNull(), e.get());
    e.reset();
    EXPECT_EQ(World::currentOrNull(), nullptr);
}

TEST(WorldTest, HarnessRefusesToNest) {
    testing_support::Harness h;
    EXPECT_THROW(testing_support::Harness second, std::logic_error);
    EXPECT_EQ(&World::current(), &h.world()) << "the refused harness left the first world current";
    h.frames(1);
}

TEST(WorldTest, HarnessStartsAgainAfterTheFirstEnds) {
    { testing_support::Harness first; }
    testing_support::Harness second;
    EXPECT_EQ(&World::current(), &second.world());
}
