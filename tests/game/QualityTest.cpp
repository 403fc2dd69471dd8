/*
 * Checks that the graphics level travels from the saved "Quality" number or the settings page's
 * buttons to the engine, the camera's far plane, the fog and the shadow map, and that two scene
 * components switch props as configured. The usual path is to put saved values in place, build
 * objects inside a World::BuildScope, run a frame so the components act, then read the world back.
 * Tests that need several worlds restart the one harness, and object pointers taken before a
 * restart are not used after it. The prop walk tests make their own harness and, where chance
 * matters, replay the same seeded draws to work out the expected result.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/PrefsStore.h"
#include "engine/base/Random.h"
#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/services/Platform.h"
#include "game/settings/CameraQuaityLevel.h"
#include "game/settings/MobileManager.h"
#include "game/settings/Mobilemanager.h"
#include "game/settings/QualityLevelChanger.h"
#include "game/settings/StartQualitySetter.h"
#include "scenes/Scenes.h"
#include "scenes/SettingsPage.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// GoogleTest builds a new fixture, and so a new harness, for each test. The helpers only build or
// click; the saved values have to be set before the frame in which the built components read them.
class QualityTest : public ::testing::Test {
protected:
    // A driving scene's quality parts: the restorer and the main camera with its distances.
    Camera* addCamera() {
        // The scope closes when the helper returns, so callers can still change things before they
        // run the frame that lets the new components act.
        World::BuildScope scope(h.world());
        GameObject::create("QualitySetter")->addComponent<StartQualitySetter>();
        auto* go = GameObject::create("Main Camera");
        go->setTag("MainCamera");
        auto* cam = go->addComponent<Camera>();
        go->addComponent<CameraQuaityLevel>();
        return cam;
    }
    // The result is looked up in the world after the page is built, so it can be null; a caller
    // that reads the changer's text checks it first.
    QualityLevelChanger* addSettingsPage() {
        World::BuildScope scope(h.world());
        auto* page = GameObject::create("Page");
        page->addComponent<UiRect>();
        scenes::addSettingsPage(page);
        return h->findObjectOfType<QualityLevelChanger>();
    }
    void click(const char* button) {
        // A missing button fails the test but returns from this helper only, so the calling test
        // goes on to its next line. The frame after the click gives the text and the camera time
        // to follow before they are checked.
        GameObject* go = h->find(button);
        ASSERT_NE(go, nullptr) << button;
        go->getComponent<Button>()->click();
        h.frames(1);
    }
    // Asks the harness on each call instead of keeping a reference, so it still reaches the
    // current world after a restart.
    QualitySettings& quality() { return h->quality(); }
    const RenderSettings& rs() { return h->renderSettings(); }

    testing_support::Harness h;
};

// One row of the distance table: a level and a platform give the far plane expected from them.
struct DistanceCase {
    int level;
    bool mobile;
    float far;
};

TEST_F(QualityTest, CameraDistancesFollowTheLevelAndThePlatform) {
    const DistanceCase cases[] = {{0, true, 250},  {0, false, 300}, {1, true, 325},
                                  {1, false, 420}, {2, true, 600},  {2, false, 800}};
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + (c.mobile ? " on a phone" : " on desktop"));
        h.restart();
        testing_support::Harness& fresh = h;
        // Platform and saved level are both in place before the camera is built, so the component
        // finds them when it first runs.
        Platform::setMobileOverride(c.mobile);
        // No StartQualitySetter is built in this test, so the distance has to come from the saved
        // number itself and not from a level restored into the engine.
        fresh->prefs().setInt("Quality", c.level);
        Camera* cam = nullptr;
        {
            World::BuildScope scope(fresh.world());
            auto* go = GameObject::create("Main Camera");
            cam = go->addComponent<Camera>();
            go->addComponent<CameraQuaityLevel>();
        }
        fresh.frames(1);
        EXPECT_EQ(cam->farClipPlane, c.far);
        // The fog starts at 85% of the view distance less 10 units: 300 gives 255 - 10 = 245, and
        // 800 gives 680 - 10 = 670.
        EXPECT_FLOAT_EQ(fresh->renderSettings().fogStartDistance, c.far * 0.85f - 10.f);
        EXPECT_EQ(fresh->renderSettings().fogEndDistance, c.far);
        // The static Instance must point at this round's component, not at one left from the world
        // before the restart.
        EXPECT_EQ(CameraQuaityLevel::Instance.get(), cam->getComponent<CameraQuaityLevel>());
    }
}

TEST_F(QualityTest, APhoneAtTheLowestLevelSees250UnitsWithFogFrom202Point5) {
    Platform::setMobileOverride(true);
    h->prefs().setInt("Quality", 0);
    Camera* cam = addCamera();
    h.frames(1);
    EXPECT_EQ(quality().level, 0);
    EXPECT_EQ(cam->farClipPlane, 250.f);
    // 250 * 0.85 = 212.5, less 10 is 202.5.
    EXPECT_FLOAT_EQ(rs().fogStartDistance, 202.5f);
    EXPECT_EQ(rs().fogEndDistance, 250.f);
    // Levels above the table's last row see as far as its last row.
    cam->getComponent<CameraQuaityLevel>()->QualitySettings_activeQualityLevelChanged(0, 7);
    // Level 7 is past the last row, level 2, and the phone override still holds, so the answer is
    // the phone's 600 and not the desktop's 800.
    EXPECT_EQ(cam->farClipPlane, 600.f);
}

TEST_F(QualityTest, DesktopLinuxIsNotMobile) {
    EXPECT_FALSE(Platform::isMobile());
    Platform::setMobileOverride(true);
    EXPECT_TRUE(Platform::isMobile());
    // An empty override hands the answer back to the real platform, which differs from setting it
    // to false even though both give false here.
    Platform::setMobileOverride(std::nullopt);
    EXPECT_FALSE(Platform::isMobile());
}

// The scene start restores the saved level with the expensive changes and then removes the restorer;
// without a saved level the engine's level stays and nothing is written.
TEST_F(QualityTest, SceneStartRestoresTheSavedLevel) {
    quality().setLevel(2);
    // Guards the check below: a shadow map size of 0 after the restore only means something if
    // there was a map to free.
    ASSERT_EQ(quality().shadowMapSizeInEffect(), 2048);
    h->prefs().setInt("Quality", 0);
    addCamera();
    h.frames(1);
    EXPECT_EQ(quality().level, 0);
    EXPECT_EQ(quality().shadowMapSizeInEffect(), 0) << "the expensive change frees the shadow map";
    EXPECT_EQ(h->findObjectOfType<StartQualitySetter>(), nullptr);
    EXPECT_EQ(Camera::main()->farClipPlane, 300.f);

    // Second half, with nothing saved: the engine is put at 2, not its default of 1, so a restorer
    // that applied a default would show up as a changed level.
    h.restart();
    testing_support::Harness& fresh = h;
    fresh->quality().setLevel(2);
    {
        World::BuildScope scope(fresh.world());
        GameObject::create("QualitySetter")->addComponent<StartQualitySetter>();
    }
    fresh.frames(1);
    EXPECT_EQ(fresh->quality().level, 2);
    EXPECT_FALSE(fresh->prefs().hasKey("Quality"));
}

// A saved number and the level the engine should end up with, which lies in 0 to 2.
struct StoredCase {
    int stored;
    int used;
};

TEST_F(QualityTest, AStoredLevelTheEngineDoesNotHaveIsClampedWithALogLine) {
    // 9 lies far past the top, 3 is the first number past it, and -3 lies below the bottom; they
    // clamp to 2, 2 and 0.
    for (const StoredCase& c : {StoredCase{9, 2}, StoredCase{-3, 0}, StoredCase{3, 2}}) {
        SCOPED_TRACE("stored " + std::to_string(c.stored));
        h.restart();
        testing_support::Harness& fresh = h;
        fresh->prefs().setInt("Quality", c.stored);
        Camera* cam = nullptr;
        {
            World::BuildScope scope(fresh.world());
            GameObject::create("QualitySetter")->addComponent<StartQualitySetter>();
            auto* go = GameObject::create("Main Camera");
            cam = go->addComponent<Camera>();
            go->addComponent<CameraQuaityLevel>();
        }
        fresh.frames(1);
        EXPECT_EQ(fresh->quality().level, c.used);
        // The camera has to use the clamped level too: a stored 9 gives the desktop distance of
        // level 2, which is 800, and a stored -3 gives 300.
        EXPECT_EQ(cam->farClipPlane, CameraQuaityLevel::viewDistance(c.used, false));
        EXPECT_TRUE(fresh.loggedError("Saved quality " + std::to_string(c.stored) + " is not a level"));
        EXPECT_EQ(fresh->prefs().getInt("Quality"), c.stored) << "the stored value is left alone";
    }
}

TEST_F(QualityTest, ButtonsRaiseAndLowerSaveAndMoveTheCamera) {
    h->prefs().setInt("FirstSeen", 1);  // a first run sets the view distance option instead
    Camera* cam = addCamera();
    QualityLevelChanger* changer = addSettingsPage();
    ASSERT_NE(changer, nullptr);
    h.frames(1);
    // Nothing is saved under "Quality" yet, so the restorer leaves the engine's default level, 1.
    EXPECT_EQ(quality().level, 1);
    EXPECT_EQ(changer->_qualityLevelT->text, "1");
    EXPECT_EQ(cam->farClipPlane, 420.f);

    click("QualityUp");
    EXPECT_EQ(quality().level, 2);
    EXPECT_EQ(h->prefs().getInt("Quality"), 2);
    EXPECT_EQ(changer->_qualityLevelT->text, "2");
    EXPECT_EQ(cam->farClipPlane, 800.f);
    EXPECT_FLOAT_EQ(rs().fogStartDistance, 670.f);

    // At the top the level stays, and is stored again.
    h->prefs().deleteKey("Quality");
    click("QualityUp");
    EXPECT_EQ(quality().level, 2);
    // The fallback of -1 tells a missing key from a stored level, so this proves that the click at
    // the top wrote the key deleted just before.
    EXPECT_EQ(h->prefs().getInt("Quality", -1), 2);
    EXPECT_EQ(changer->_qualityLevelT->text, "2");

    // Three clicks from level 2 go to 1, then 0, then stay at 0, so the last one tests the lower
    // end.
    click("QualityDown");
    click("QualityDown");
    click("QualityDown");
    EXPECT_EQ(quality().level, 0);
    EXPECT_EQ(h->prefs().getInt("Quality"), 0);
    EXPECT_EQ(changer->_qualityLevelT->text, "0");
    EXPECT_EQ(cam->farClipPlane, 300.f);
}

// The view distance option overrides the level's distance; the fog start follows it, so it never lies
// past the fog's end (the first run's 200 after a level's 800).
TEST_F(QualityTest, TheViewDistanceOptionMovesTheFogStartWithItsEnd) {
    quality().setLevel(2);
    Camera* cam = addCamera();
    addSettingsPage();
    h.frames(3);
    ASSERT_EQ(h->prefs().getInt("FirstSeen"), 1);
    EXPECT_EQ(cam->farClipPlane, 200.f);
    EXPECT_EQ(rs().fogEndDistance, 200.f);
    // 200 * 0.85 - 10 = 160. Had the start been left at level 2's 670, it would lie far beyond the
    // fog's end at 200.
    EXPECT_FLOAT_EQ(rs().fogStartDistance, 160.f);
    click("QualityDown");
    // The click lowers the level from 2 to 1, whose desktop distance is 420, and the fog start
    // becomes 420 * 0.85 - 10 = 347.
    EXPECT_EQ(cam->farClipPlane, 420.f) << "a level change takes the distance back";
    EXPECT_FLOAT_EQ(rs().fogStartDistance, 347.f);
}

// Every driving scene (everything after the launch scene) restores the saved level as it starts and
// sets its main camera's distance from it; the city's lamp lights stay on on desktop.
TEST_F(QualityTest, EveryDrivingSceneRestoresTheSavedLevel) {
    scenes::registerScenes(h->sceneList());
    // Marks the first run as done; otherwise the view distance option would override the level's
    // distance that is checked below.
    h->prefs().setInt("FirstSeen", 1);
    h->prefs().setInt("FirstCome", 1);
    for (const SceneDef& scene : h->sceneList().all()) {
        if (scene.buildIndex == 0) continue;
        SCOPED_TRACE(scene.name);
        const int saved = scene.buildIndex % 3;
        h->prefs().setInt("Quality", saved);
        // Puts the engine on a level that differs from the saved one, so a scene that restores
        // nothing fails. For build index 10 the saved level is 1 and the engine is set to 2.
        quality().setLevel((saved + 1) % 3);
        ASSERT_TRUE(SceneManager::loadScene(scene.name));
        h.frames(2);
        EXPECT_EQ(quality().level, saved);
        ASSERT_NE(Camera::main(), nullptr);
        EXPECT_NE(Camera::main()->getComponent<CameraQuaityLevel>(), nullptr);
        EXPECT_EQ(Camera::main()->farClipPlane, CameraQuaityLevel::viewDistance(saved, false));
    }
    SceneManager::loadScene("FreeMap");
    h.frames(2);
    auto* thinning = h->findObjectOfType<Mobilemanager>();
    ASSERT_NE(thinning, nullptr);
    // Without this check an empty list would let the loop below pass without looking at a single
    // object.
    EXPECT_FALSE(thinning->destroyableObjects.empty());
    for (auto& post : thinning->destroyableObjects) EXPECT_TRUE(post && post->activeInHierarchy());
}

// A click is a cheap change: the shadow map keeps its size until a scene start applies the level.
TEST_F(QualityTest, AClickKeepsTheShadowMapAndTheNextSceneStartRebuildsIt) {
    quality().setLevel(2);
    addSettingsPage();
    h.frames(1);
    click("QualityDown");
    EXPECT_EQ(quality().level, 1);
    EXPECT_EQ(quality().shadowMapSizeInEffect(), 2048);
    // The level's render settings already have shadows off at level 1, while the map of 2048 made
    // for level 2 is still held.
    EXPECT_FALSE(quality().renderQuality().shadows);
    // Adds a StartQualitySetter, which plays the part of a scene start. The click saved level 1
    // and the engine is already at 1, so the restorer must apply the level even when its number
    // does not change.
    addCamera();
    h.frames(1);
    EXPECT_EQ(quality().shadowMapSizeInEffect(), 0);
}

TEST_F(QualityTest, WithoutACameraComponentTheLevelStillChangesAndIsSaved) {
    addSettingsPage();
    h.frames(1);
    // Makes sure that no camera component is registered, so the click below runs with an empty
    // Instance.
    ASSERT_FALSE(CameraQuaityLevel::Instance);
    click("QualityDown");
    EXPECT_EQ(quality().level, 0);
    EXPECT_EQ(h->prefs().getInt("Quality", -1), 0);
}

// Chosen through the settings page, the level survives a restart: a second world on the same file
// starts a driving scene at that level.
TEST_F(QualityTest, TheChosenLevelSurvivesARestart) {
    // The process id in the name keeps test runs that go on at the same time from sharing one
    // preferences file.
    const auto dir = std::filesystem::temp_directory_path() / ("oc-quality-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "prefs.dat";
    {
        h.restart(WorldConfig{.prefs = PrefsStore::openFile(file)});
        testing_support::Harness& first = h;
        {
            World::BuildScope scope(first.world());
            auto* page = GameObject::create("Page");
            page->addComponent<UiRect>();
            scenes::addSettingsPage(page);
        }
        first.frames(1);
        first->find("QualityDown")->getComponent<Button>()->click();
        EXPECT_EQ(first->quality().level, 0);
        // The first world is shut down before the file is opened again, so the second one depends
        // on what reached the file and not on values in memory.
        first->shutdown();
    }
    {
        h.restart(WorldConfig{.prefs = PrefsStore::openFile(file)});
        testing_support::Harness& second = h;
        // Read before a restorer exists in this world. It shows that the 0 found after the next
        // frame comes from the restorer reading the file.
        EXPECT_EQ(second->quality().level, 1) << "a new run starts at the engine's default";
        {
            World::BuildScope scope(second.world());
            GameObject::create("QualitySetter")->addComponent<StartQualitySetter>();
        }
        second.frames(1);
        EXPECT_EQ(second->quality().level, 0);
    }
    std::filesystem::remove_all(dir);
}

// A Mobilemanager over `objects` props (an empty entry at `emptyAt`); `props` are the real ones.
struct Walk {
    // Plain pointers to objects that belong to the harness's world, so a Walk must not be used
    // after that harness is gone.
    std::vector<GameObject*> props;
    int offCount() const {
        int n = 0;
        for (GameObject* p : props) n += !p->activeSelf();
        return n;
    }
};
// The default of -1 matches no index, so the list then has no empty entry. With one, later props
// move down by a place: 4 objects and emptyAt 2 give Prop0, Prop1 and Prop3, so props[2] is Prop3.
Walk buildWalk(testing_support::Harness& h, int objects, int count, bool bothLogic, int emptyAt = -1) {
    World::BuildScope scope(h.world());
    Walk w;
    auto* m = GameObject::create("Lighten")->addComponent<Mobilemanager>();
    for (int i = 0; i < objects; ++i) {
        if (i == emptyAt) {
            m->destroyableObjects.emplace_back(nullptr);
            continue;
        }
        w.props.push_back(GameObject::create("Prop" + std::to_string(i)));
        m->destroyableObjects.emplace_back(w.props.back());
    }
    // The count and the flag are set while the scope is open, before the test runs the frame in
    // which the component reads them.
    m->numberOfDestroyableObjects = count;
    m->isBothLogic = bothLogic;
    return w;
}

// Five hits from three objects: the walk goes round the list until it has drawn five, so at least one
// object is hit twice. The draws are replayed on a generator with the same seed.
TEST(MobilemanagerTest, ThreeObjectsAndACountOfFiveWalkUntilFiveHits) {
    for (uint64_t seed : {1u, 2u, 3u, 42u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        testing_support::Harness h;
        // The world's generator and the replay start from the same seed, and the test draws
        // nothing from the world's before the walk, so both give the same numbers in the same
        // order.
        h->random().seed(seed);
        Random replay(seed);
        int hits = 0, draws = 0;
        std::set<int> hit;
        while (hits < 5) {
            // The index moves on with each draw, hit or miss, and wraps after the third object:
            // draws 0 to 4 look at objects 0, 1, 2, 0, 1. A repeated hit raises the count again,
            // but the set keeps the object once.
            const int index = draws++ % 3;
            if (replay.range(0, 100) >= 51) {
                ++hits;
                hit.insert(index);
            }
        }
        const Walk w = buildWalk(h, 3, 5, false);
        h.frames(1);
        EXPECT_GE(draws, 5);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(!w.props[static_cast<size_t>(i)]->activeSelf(), hit.contains(i)) << i;
        // Comparing the next number from both generators checks the number of draws: one draw too
        // many or too few would leave them at different places in the sequence.
        EXPECT_EQ(h->random().nextU64(), replay.nextU64()) << "exactly the walk's draws were made";
    }
}

TEST(MobilemanagerTest, ACountOfZeroSwitchesEverythingOffUpToTheFirstEmptyEntryUnlessBothLogic) {
    {
        testing_support::Harness h;
        const Walk w = buildWalk(h, 4, 0, false, 2);
        h.frames(1);
        EXPECT_FALSE(w.props[0]->activeSelf());
        EXPECT_FALSE(w.props[1]->activeSelf());
        // This is Prop3, the fourth list entry, because the empty third entry has no place in
        // props.
        EXPECT_TRUE(w.props[2]->activeSelf()) << "past the empty entry";
    }
    testing_support::Harness h;
    // The same count of zero with isBothLogic set must leave all three props on.
    const Walk w = buildWalk(h, 3, 0, true);
    h.frames(1);
    EXPECT_EQ(w.offCount(), 0);
}

TEST(MobilemanagerTest, AnEmptyEntryEndsTheWalkAndAListThatCannotReachTheCountIsRefused) {
    {
        testing_support::Harness h;
        h->random().seed(9);
        // A count of 50 would need many rounds of the list, but the walk meets the empty second
        // entry on its first. Prop0 may be on or off depending on the draw, so only Prop2, which
        // is props[1], is checked.
        const Walk w = buildWalk(h, 3, 50, false, 1);
        h.frames(1);
        EXPECT_TRUE(w.props[1]->activeSelf()) << "the walk ended at the empty entry";
    }
    // Two ways to be refused: a count of 3 with an empty list, and a negative count.
    for (int count : {3, -2}) {
        SCOPED_TRACE(count);
        testing_support::Harness h;
        {
            World::BuildScope scope(h.world());
            auto* m = GameObject::create("Lighten")->addComponent<Mobilemanager>();
            m->numberOfDestroyableObjects = count;
            // The negative case gets a real object, so it is the count and not an empty list that
            // causes the refusal.
            if (count < 0) m->destroyableObjects.emplace_back(GameObject::create("Prop"));
        }
        h.frames(1);  // returns: no endless walk
        EXPECT_TRUE(h.loggedError("Mobilemanager on Lighten: cannot switch off"));
    }
}

TEST_F(QualityTest, MobileManagerSwitchesItsObjectsForThePlatformAndBTogglesSlowMotion) {
    for (bool mobile : {true, false}) {
        SCOPED_TRACE(mobile ? "mobile scene" : "desktop scene");
        h.restart();
        testing_support::Harness& fresh = h;
        std::vector<GameObject*> objects;
        {
            World::BuildScope scope(fresh.world());
            auto* m = GameObject::create("Mobile")->addComponent<MobileManager>();
            // The flag is what differs between the two rounds: set, the objects go off; clear,
            // they go on.
            m->isDestroyableOnMobile = mobile;
            for (int i = 0; i < 3; ++i) {
                objects.push_back(GameObject::create("Lamp" + std::to_string(i)));
                m->objects.emplace_back(objects.back());
            }
            // One lamp starts switched off, so the desktop round also proves that objects are
            // switched on and not just left as they were.
            objects[1]->setActive(false);
        }
        fresh.frames(1);
        for (GameObject* o : objects) EXPECT_EQ(o->activeSelf(), !mobile) << o->name();
        fresh.tap(Key::B);
        // The first tap slows time to 0.3 and the second brings it back to 1.
        EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
        fresh.tap(Key::B);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
        // A stopped clock (a pause, an ad) is left stopped.
        Time::setTimeScale(0.f);
        fresh.tap(Key::B);
        EXPECT_EQ(Time::timeScale(), 0.f);
    }
}

}  // namespace
