/*
 * Tests a registry that binds names to loaders. define stores a loader, the first load<T> runs it,
 * and later loads share the same object until a restart, a new define or an undefine drops it. The
 * registry is static and outlives each test, while the loads counter belongs to the fixture and
 * shows how often a loader really ran.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Resources.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

class ResourcesTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Some loaders capture this, so a binding left behind would point at a fixture that no
        // longer exists. A test seldom defines all three names, so undefine also gets names that
        // are not bound.
        for (const char* n : {"Test/Mat", "Test/Mesh", "Test/Broken"}) Resources::undefine(n);
    }
    testing_support::Harness h;
    int loads = 0;
};

TEST_F(ResourcesTest, LoadsOnceAndSharesTheObject) {
    Resources::define<Material>("Test/Mat", [this] {
        ++loads;
        return std::make_shared<Material>("Loaded", ShaderKind::Transparent);
    });
    EXPECT_TRUE(Resources::isDefined("Test/Mat"));
    EXPECT_FALSE(Resources::isLoaded("Test/Mat")) << "nothing is made before the first load";
    auto a = Resources::load<Material>("Test/Mat");
    auto b = Resources::load<Material>("Test/Mat");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->shader(), ShaderKind::Transparent);
    EXPECT_EQ(loads, 1);
}

TEST_F(ResourcesTest, AResetDropsTheLoadedObjectsAndKeepsTheBindings) {
    Resources::define<Material>("Test/Mat", [this] {
        ++loads;
        return std::make_shared<Material>("Loaded");
    });
    auto first = Resources::load<Material>("Test/Mat");
    first->setColor({1, 0, 0, 1});
    h.restart();
    EXPECT_TRUE(Resources::isDefined("Test/Mat"));
    EXPECT_FALSE(Resources::isLoaded("Test/Mat"));
    auto second = Resources::load<Material>("Test/Mat");
    ASSERT_TRUE(second);
    // first still holds the old object, so its address cannot have been reused and different
    // pointers really mean a new object.
    EXPECT_NE(first, second);
    EXPECT_EQ(second->color(), Color(1, 1, 1, 1)) << "a fresh run never sees the last run's edits";
    EXPECT_EQ(loads, 2);
}

TEST_F(ResourcesTest, RedefiningReplacesTheLoader) {
    Resources::define<Material>("Test/Mat", [] { return std::make_shared<Material>("Old"); });
    // This load puts the old object in the cache, so the second define has to drop that as well as
    // swap the loader.
    EXPECT_EQ(Resources::load<Material>("Test/Mat")->name(), "Old");
    Resources::define<Material>("Test/Mat", [] { return std::make_shared<Material>("New"); });
    EXPECT_EQ(Resources::load<Material>("Test/Mat")->name(), "New");
}

struct BadCase {
    const char* what;
    const char* name;
    const char* logged;
};

TEST_F(ResourcesTest, BadLookupsGiveNullWithALogLine) {
    Resources::define<Mesh>("Test/Mesh", [] { return std::make_shared<Mesh>(); });
    // The return type is spelled out because a lambda returning plain nullptr would otherwise
    // yield std::nullptr_t, not an empty shared_ptr.
    Resources::define<Material>("Test/Broken", [this]() -> std::shared_ptr<Material> {
        ++loads;
        return nullptr;
    });
    const BadCase cases[] = {
        {"unknown name", "Test/Nothing", "no resource named \"Test/Nothing\""},
        {"another type", "Test/Mesh", "\"Test/Mesh\" is not of the type asked for"},
        {"loader gives nothing", "Test/Broken", "\"Test/Broken\" could not be loaded"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Resources::load<Material>(c.name), nullptr);
        EXPECT_TRUE(h.loggedError(c.logged));
    }
    EXPECT_EQ(Resources::load<Material>("Test/Broken"), nullptr);
    // One run comes from the last row of the table and one from the repeat just above; the other
    // rows never reach this loader.
    EXPECT_EQ(loads, 2) << "a failed load is not cached";
    EXPECT_TRUE(Resources::load<Mesh>("Test/Mesh")) << "the right type still loads";
}

TEST_F(ResourcesTest, UndefineForgetsTheName) {
    Resources::define<Material>("Test/Mat", [] { return std::make_shared<Material>(); });
    // Loaded first, so the null below shows that undefine drops the cached object too, not just
    // the loader.
    Resources::load<Material>("Test/Mat");
    Resources::undefine("Test/Mat");
    EXPECT_FALSE(Resources::isDefined("Test/Mat"));
    EXPECT_EQ(Resources::load<Material>("Test/Mat"), nullptr);
}

}  // namespace
