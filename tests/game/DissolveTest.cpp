/*
 * Checks how an object fades out, loses its colliders and comes back, and when it must refuse to.
 * The fixture builds a two-part object and each case starts a dissolve with a delay, a fade time
 * and a reload time, then advances the clock and compares materials, colliders and a ray with what
 * that moment should show. The three times run one after the other, so each expected moment is a
 * sum of them. The last case covers a separate component whose counter follows the physics steps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "game/world/Dissolver.h"
#include "game/world/WorldResources.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// A crate (red) with a lid child of two materials (blue, grey), each with a collider, standing over the
// origin so a ray from above meets it.
class DissolveTest : public ::testing::Test {
protected:
    // Also called by hand after a restart, so it has to rebuild everything the fixture points to,
    // including the registered resources.
    void SetUp() override {
        registerWorldResources();
        World::BuildScope scope(h.world());
        crate = GameObject::create("Crate");
        crate->transform().setPosition({0, 1, 0});
        red = material("Red", {0.8f, 0.1f, 0.1f, 1});
        blue = material("Blue", {0.1f, 0.2f, 0.9f, 1});
        grey = material("Grey", {0.5f, 0.5f, 0.5f, 1});
        auto* mr = crate->addComponent<MeshRenderer>();
        mr->mesh = std::make_shared<Mesh>(MeshGen::box({2, 2, 2}));
        mr->sharedMaterials = {red};
        crate->addComponent<BoxCollider>()->setSize({2, 2, 2});
        auto* lid = GameObject::create("Lid", &crate->transform());
        lid->transform().setLocalPosition({0, 1.2f, 0});
        lidRenderer = lid->addComponent<MeshRenderer>();
        lidRenderer->mesh = std::make_shared<Mesh>(MeshGen::box({2, 0.4f, 2}));
        lidRenderer->sharedMaterials = {blue, grey};
        lid->addComponent<SphereCollider>()->setRadius(0.5f);
        dissolver = crate->addComponent<Dissolver>();
    }
    static std::shared_ptr<Material> material(const char* name, Color c) {
        auto m = std::make_shared<Material>(name);
        m->setColor(c);
        return m;
    }
    MeshRenderer* crateRenderer() const { return crate->getComponent<MeshRenderer>(); }
    // Gives whatever material the crate shows at the moment: the original red before and after a
    // dissolve, the fading copy in between. Call it again after each step instead of keeping the
    // result, unless the copy itself is wanted.
    std::shared_ptr<Material> fadeMat() const { return crateRenderer()->sharedMaterial(); }
    // Looks through the same search the dissolver offers, so a complete object counts 2: the
    // crate's box and the lid's sphere.
    int collidersOn() const {
        int n = 0;
        for (Collider* c : Dissolver::FindColliders(crate->transform())) n += c->enabled() ? 1 : 0;
        return n;
    }
    // The ray falls from y = 20 to y = -20 through the origin. The fixture adds no ground, so a
    // hit can come from the crate or its lid alone.
    bool rayHits() const { return h.world().physics().raycast({0, 20, 0}, {0, -1, 0}, 40.f).has_value(); }
    // Runs 100 frames a second, so a fade of 1 s moves by 0.01 a frame and the tolerance of 0.03
    // below covers three frames.
    void advance(double s) { h.seconds(s, 1.f / 100.f); }

    // Mutable so that the const helper for the ray can still reach the world through it.
    mutable testing_support::Harness h;
    GameObject* crate = nullptr;
    MeshRenderer* lidRenderer = nullptr;
    Dissolver* dissolver = nullptr;
    std::shared_ptr<Material> red, blue, grey;
};

TEST_F(DissolveTest, FadesFromItsOwnColourLosesItsCollidersAndComesBack) {
    h.frames(2);
    ASSERT_TRUE(rayHits());
    // Delay 0.5, fade 1, reload 2: the fade runs from 0.5 s to 1.5 s and the object returns at 3.5
    // s. The steps below stop at 0.4, 1.0, 1.6 and 3.7 s, one in each phase.
    dissolver->StartDissolve(0.5f, 1.f, 2.f);
    advance(0.4);
    EXPECT_EQ(fadeMat(), red) << "nothing changes during the delay";

    advance(0.6);  // half way through the fade
    // Holding the copy keeps it readable after the renderers have moved on, and lets the lid's two
    // slots be compared with it.
    const auto mat = fadeMat();
    ASSERT_NE(mat, red);
    EXPECT_EQ(mat->shader(), ShaderKind::Transparent);
    EXPECT_NE(mat, Dissolver::GetDissolveMat()) << "the object fades a copy, never the shared material";
    EXPECT_EQ(Dissolver::GetDissolveMat()->color().a, 1.f);
    for (const auto& m : lidRenderer->sharedMaterials) EXPECT_EQ(m, mat) << "one copy for every submesh";
    EXPECT_NEAR(mat->color().r, 0.8f, 1e-4f) << "the crate's own colour";
    EXPECT_NEAR(mat->color().a, 0.5f, 0.03f);
    EXPECT_EQ(collidersOn(), 2) << "collisions go once the fade is over";
    EXPECT_TRUE(rayHits());

    advance(0.6);
    EXPECT_EQ(mat->color().a, 0.f);
    EXPECT_EQ(collidersOn(), 0);
    EXPECT_FALSE(rayHits());
    EXPECT_TRUE(dissolver->isProcessing());

    advance(2.1);
    EXPECT_FALSE(dissolver->isProcessing());
    EXPECT_EQ(collidersOn(), 2);
    EXPECT_TRUE(rayHits());
    EXPECT_EQ(fadeMat(), red);
    // Both slots held the same copy during the fade, so the count and the order have to come from
    // what was saved for this renderer. The size is asserted first because the next lines index
    // into it.
    ASSERT_EQ(lidRenderer->sharedMaterials.size(), 2u);
    EXPECT_EQ(lidRenderer->sharedMaterials[0], blue) << "each renderer gets its own materials back";
    EXPECT_EQ(lidRenderer->sharedMaterials[1], grey);
}

TEST_F(DissolveTest, WithoutReloadItNeverComesBack) {
    for (float reload : {0.f, -1.f}) {
        SCOPED_TRACE(reload);
        // The restart replaces the world, which leaves the fixture's pointers stale until SetUp
        // has run again. It does so on the first pass too, so both values start from the same
        // state.
        h.restart();
        SetUp();
        dissolver->StartDissolve(0.f, 0.5f, reload);
        // Twenty times the fade, so an object that came back late would be seen.
        advance(10);
        EXPECT_EQ(fadeMat()->color().a, 0.f);
        EXPECT_EQ(collidersOn(), 0);
        EXPECT_FALSE(dissolver->isProcessing());
    }
}

TEST_F(DissolveTest, ZeroDurationIsTransparentInTheFrameOfTheSwap) {
    // No frame is run in this case: swap, full transparency and the loss of the colliders must all
    // happen inside the call.
    dissolver->StartDissolve(0.f, 0.f, 0.f);
    ASSERT_NE(fadeMat(), red) << "no delay: the swap happens in the call";
    EXPECT_EQ(fadeMat()->color().a, 0.f);
    EXPECT_EQ(collidersOn(), 0);
}

TEST_F(DissolveTest, PauseFreezesTheFadeAndASecondCallIsIgnored) {
    dissolver->StartDissolve(0.f, 1.f, 0.5f);
    advance(0.3);
    const auto mat = fadeMat();
    const float alpha = mat->color().a;
    EXPECT_NEAR(alpha, 0.7f, 0.03f);
    dissolver->StartDissolve(0.f, 0.f, 0.f);  // would make it vanish at once
    EXPECT_EQ(fadeMat(), mat);
    Time::setTimeScale(0.f);
    advance(3);
    // Compared exactly, since 300 frames at time scale zero must not move the fade at all.
    EXPECT_EQ(mat->color().a, alpha) << "scaled time stands still";
    Time::setTimeScale(1.f);
    // 0.7 s of the fade and 0.5 s of reload are left, 1.2 s together.
    advance(1.4);
    EXPECT_EQ(fadeMat(), red) << "then it fades, waits its reload and returns";
    // Idle again: a new dissolve starts.
    dissolver->StartDissolve(0.f, 0.f, 0.f);
    EXPECT_EQ(fadeMat()->color().a, 0.f);
}

TEST_F(DissolveTest, WithoutTheMaterialOrARendererTheObjectStaysAsItIs) {
    // The definition is removed for the whole program and not just for this object; it is put back
    // further down, and SetUp registers it for the cases that follow.
    Resources::undefine("DissolveMat");
    dissolver->StartDissolve(0.f, 0.5f, 0.f);
    advance(1);
    // Two messages are expected: the failed lookup names the resource, and the dissolver names the
    // object it could not fade.
    EXPECT_TRUE(h.loggedError("no resource named \"DissolveMat\""));
    EXPECT_TRUE(h.loggedError("Dissolver: Crate has no dissolve material"));
    EXPECT_EQ(fadeMat(), red);
    EXPECT_EQ(collidersOn(), 2);
    EXPECT_FALSE(dissolver->isProcessing());
    registerWorldResources();
    dissolver->StartDissolve(0.f, 0.f, 0.f);
    EXPECT_EQ(fadeMat()->color().a, 0.f) << "the lookup is tried again once the resource exists";

    GameObject* bare = nullptr;
    {
        World::BuildScope scope(h.world());
        bare = GameObject::create("Bare");
        bare->addComponent<BoxCollider>();
    }
    // The object has a collider but nothing to fade. The dissolver must stop before it touches the
    // collider, or an object that still stands there would let things pass through.
    bare->addComponent<Dissolver>()->StartDissolve(0.f, 0.f, 0.f);
    EXPECT_TRUE(h.loggedError("Dissolver: Bare has no mesh renderer"));
    EXPECT_TRUE(bare->getComponent<BoxCollider>()->enabled());
}

TEST_F(DissolveTest, SearchOrderIsSelfThenChildrenDepthFirst) {
    GameObject *a = nullptr, *a1 = nullptr, *b = nullptr;
    {
        World::BuildScope scope(h.world());
        a = GameObject::create("A", &crate->transform());
        a1 = GameObject::create("A1", &a->transform());
        b = GameObject::create("B", &crate->transform());
        // The renderers are added in the order B, A1, A, so the expected list can come only from
        // the hierarchy: A1 stands before B because A's children are finished before A's next
        // sibling.
        for (GameObject* go : {b, a1, a}) go->addComponent<MeshRenderer>();
    }
    const auto found = Dissolver::FindMeshRenderers(crate->transform());
    std::vector<std::string> names;
    for (MeshRenderer* r : found) names.push_back(r->gameObject().name());
    EXPECT_EQ(names, (std::vector<std::string>{"Crate", "Lid", "A", "A1", "B"}));
}

TEST_F(DissolveTest, TheCasterFlipsEveryPhysicsStep) {
    auto* caster = crate->addComponent<PlayerDissolveCaster>();
    h.frames(1);
    for (double s : {0.37, 0.02, 0.5}) {
        // The number of steps is read from the clock and not worked out from the seconds, as
        // frames and physics steps need not line up.
        const uint64_t steps = h->clock().fixedStepCount;
        const int before = caster->counter;
        h.seconds(s);
        const uint64_t n = h->clock().fixedStepCount - steps;
        ASSERT_GT(n, 0u);
        // The counter switches between 0 and 1, so only the parity of the steps matters: from 1,
        // three steps give (1 + 3) % 2 = 0.
        EXPECT_EQ(caster->counter, static_cast<int>((static_cast<uint64_t>(before) + n) % 2));
    }
}

}  // namespace
