/*
 * Registers a few scenes with a world and checks when a load happens, how a scene is chosen and
 * what outlives the change. Each scene is a function that creates one named object, so looking up
 * that name tells which scene is live. loadSceneNow acts within the call, while
 * SceneManager::loadScene only files a request, so a frame has to run before its result can be
 * seen.
 */
#include <gtest/gtest.h>

#include "engine/base/PrefsStore.h"
#include "engine/core/GameObject.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

Static<int> gCarriedOver{0};

struct Marker : Component {
    // Static so that the count outlives the component it records; it outlives the test as well,
    // which is why SetUp sets it back to 0.
    static int destroyed;
    void onDestroy() override { ++destroyed; }
};
int Marker::destroyed = 0;

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Marker::destroyed = 0;
        h.addScene(0, "Launch", [](World&) { GameObject::create("launch-thing")->addComponent<Marker>(); });
        h.addScene(1, "First", [](World&) { GameObject::create("first-thing"); });
        h.addScene(8, "FreeMap", [](World&) { GameObject::create("city"); });
        // An index of -1 means the scene has no fixed index and is loaded by name.
        h.addScene(-1, "3_Free-Race", [](World&) { GameObject::create("race"); });
    }
    testing_support::Harness h;
};

TEST_F(SceneTest, LoadTakesEffectAtTheEndOfTheFrame) {
    ASSERT_TRUE(h->loadSceneNow(0));
    EXPECT_EQ(h->activeSceneIndex(), 0);
    ASSERT_TRUE(SceneManager::loadScene("FreeMap"));
    EXPECT_NE(h->find("launch-thing"), nullptr) << "nothing changes before the frame ends";
    h.frames(1);
    EXPECT_EQ(h->find("launch-thing"), nullptr);
    EXPECT_NE(h->find("city"), nullptr);
    EXPECT_EQ(SceneManager::activeSceneIndex(), 8);
    EXPECT_EQ(SceneManager::activeSceneName(), "FreeMap");
    EXPECT_EQ(Marker::destroyed, 1);
}

TEST_F(SceneTest, LoadByIndexAndByNameOfSceneWithoutFixedIndex) {
    h->loadSceneNow(0);
    SceneManager::loadScene(1);
    h.frames(1);
    EXPECT_NE(h->find("first-thing"), nullptr);
    SceneManager::loadScene("3_Free-Race");
    h.frames(1);
    EXPECT_NE(h->find("race"), nullptr);
    EXPECT_EQ(h->activeSceneName(), "3_Free-Race");
}

TEST_F(SceneTest, UnknownSceneIsLoggedAndNothingChanges) {
    h->loadSceneNow(8);
    EXPECT_FALSE(SceneManager::loadScene("NoSuchScene"));
    EXPECT_FALSE(SceneManager::loadScene(42));
    // Gives a wrongly queued load the chance to happen before the old scene is looked up.
    h.frames(1);
    EXPECT_TRUE(h.loggedError("NoSuchScene"));
    EXPECT_TRUE(h.loggedError("42"));
    EXPECT_NE(h->find("city"), nullptr);
}

TEST_F(SceneTest, SurvivingObjectsAndStaticsCarryOverNothingElse) {
    h->loadSceneNow(0);
    auto* keeper = GameObject::create("keeper");
    auto* keeperChild = GameObject::create("keeper-child", &keeper->transform());
    keeperChild->dontDestroyOnLoad();  // marks the root
    gCarriedOver = 7;
    RenderSettings::current().fog = true;
    SceneManager::loadScene(8);
    h.frames(1);
    // Comparing pointers proves that the same object survived, not a new one with the same name.
    EXPECT_EQ(h->find("keeper"), keeper);
    EXPECT_EQ(h->find("keeper-child"), keeperChild);
    EXPECT_EQ(h->find("launch-thing"), nullptr);
    EXPECT_EQ(gCarriedOver, 7);
    EXPECT_FALSE(RenderSettings::current().fog) << "render settings belong to the scene";
}

TEST_F(SceneTest, SceneLoadSavesThePreferences) {
    h->loadSceneNow(0);
    // The write only marks the store as changed; the scene load is what saves it and clears the
    // mark.
    h->prefs().setInt("Money", 5);
    EXPECT_TRUE(h->prefs().dirty());
    SceneManager::loadScene(8);
    h.frames(1);
    EXPECT_FALSE(h->prefs().dirty());
}

// Uses no fixture, so the reset has to work without a world.
TEST(StaticsTest, ResetRestoresDefaults) {
    gCarriedOver = 3;
    StaticRegistry::resetAll();
    EXPECT_EQ(gCarriedOver, 0);
}

}  // namespace
