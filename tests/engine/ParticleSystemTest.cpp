/*
 * Exercises a ParticleSystem with a pool of eight puffs. Tests emit puffs, advance them with
 * simulate(dt) or through Harness frames, and read the outcome from the particles collected into a
 * RenderFrame. Drag and buoyancy start at zero, so a position is simply the starting point plus
 * velocity times time.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/components/ParticleSystem.h"
#include "engine/components/RenderCollector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/RenderFrame.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::BuildScope scope(h.world());
        ps = GameObject::create("Smoke")->addComponent<ParticleSystem>();
        ps->capacity = 8;
        ps->lifetime = 1.f;
        ps->drag = 0.f;
        ps->buoyancy = 0.f;
    }
    testing_support::Harness h;
    ParticleSystem* ps = nullptr;
};

TEST_F(ParticleSystemTest, PuffsMoveGrowFadeAndDie) {
    ps->startSize = 1.f;
    ps->endSize = 3.f;
    ps->emit({0, 0, 0}, {2, 0, 0});
    ps->simulate(0.5f);
    RenderFrame frame;
    ps->collect(frame);
    ASSERT_EQ(frame.particles.size(), 1u);
    // Half of the 1 s life has passed: x is 2 * 0.5 = 1 and the size is midway between 1 and 3. An
    // alpha factor of 0.25 fits a squared fade, (1 - 0.5)^2, where a linear one would give 0.5.
    EXPECT_NEAR(frame.particles[0].position.x, 1.f, 1e-4f);
    EXPECT_NEAR(frame.particles[0].size, 2.f, 1e-4f);
    EXPECT_NEAR(frame.particles[0].color.a, ps->color.a * 0.25f, 1e-4f) << "fading out";
    ps->buoyancy = 2.f;
    ps->simulate(0.25f);
    EXPECT_GT(ps->aliveCount(), 0u);
    // The age was 0.75 s at the check above and becomes 1.05 s here, past the lifetime.
    ps->simulate(0.3f);
    EXPECT_EQ(ps->aliveCount(), 0u) << "gone after its life";
}

TEST_F(ParticleSystemTest, AFullPoolReusesSlotsAndNeverGrows) {
    for (int i = 0; i < 100; ++i) ps->emit({static_cast<float>(i), 0, 0}, {0, 0, 0});
    EXPECT_EQ(ps->aliveCount(), 8u);
    RenderFrame frame;
    ps->collect(frame);
    float newest = 0;
    for (const auto& p : frame.particles) newest = std::max(newest, p.position.x);
    EXPECT_EQ(newest, 99.f) << "the latest puffs are kept";
    // Dying and refilling in turn keeps the count within the pool.
    for (int round = 0; round < 50; ++round) {
        // A puff lasts through three of these steps (0.9 s) and dies in the fourth (1.2 s). Five
        // per round would thus keep about 20 alive if the pool could grow.
        ps->simulate(0.3f);
        for (int i = 0; i < 5; ++i) ps->emit({0, 0, 0}, {0, 1, 0});
        ASSERT_LE(ps->aliveCount(), 8u);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Longer than a lifetime, so the pool is empty and the counts below see only the new emits.
    ps->simulate(1.5f);
    ps->emit({nan, 0, 0}, {0, 0, 0});
    EXPECT_EQ(ps->aliveCount(), 0u) << "a bad position is not emitted";
    ps->emit({0, 0, 0}, {nan, 0, 0});
    ps->simulate(0.1f);
    frame.clear();
    ps->collect(frame);
    ASSERT_EQ(frame.particles.size(), 1u);
    EXPECT_EQ(frame.particles[0].position, Vec3(0)) << "a bad velocity is dropped";
}

TEST_F(ParticleSystemTest, TheFrameCollectsThemAndTheyHangStillWhilePaused) {
    ps->emit({0, 1, 0}, {1, 0, 0});
    Time::setTimeScale(0);
    h.frames(10);
    RenderFrame frame;
    collectRenderFrame(h.world(), frame);
    ASSERT_EQ(frame.particles.size(), 1u);
    EXPECT_EQ(frame.particles[0].position, Vec3(0, 1, 0));
    Time::setTimeScale(1);
    h.frames(6);
    collectRenderFrame(h.world(), frame);
    ASSERT_EQ(frame.particles.size(), 1u) << "the frame is cleared first";
    EXPECT_GT(frame.particles[0].position.x, 0.05f);
}

}  // namespace
