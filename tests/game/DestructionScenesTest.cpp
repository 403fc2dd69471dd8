/*
 * Loads the destruction scenes whole and checks that their parts work together: the lot as built,
 * the way into it from the city and the payout at its end. The scene case compares the loaded
 * world with the course and the object counts that the scene code itself reports for a layout, so
 * changing a lot needs no new numbers here. Singletons such as ChaosManager::Instance and
 * PauseUI::Instance are filled by loading a scene, so they are checked after the load. Every case
 * makes its own harness and registers the scenes before loading one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/components/ConfigurableJoint.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/destruction/BushSplush.h"
#include "game/destruction/ChaosManager.h"
#include "game/destruction/DestructableHealth.h"
#include "game/destruction/DestructableProp.h"
#include "game/destruction/Explosion.h"
#include "game/destruction/PhysicsJointSetup.h"
#include "game/events/DriftTimer.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/shop/RewardButton.h"
#include "scenes/DestructionScenes.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/RacePath.h"

using namespace engine;

namespace {

// Ties a scene's name to its place in the build list and to the layout number its course and
// counts are asked for with.
struct SceneCase {
    const char* name;
    int buildIndex;
    int layout;
};
class DestructionSceneTest : public ::testing::TestWithParam<SceneCase> {};

// Used to compare with the int totals of the layout, hence the cast from the unsigned size.
template <class T>
int count(World& w) {
    return static_cast<int>(w.findObjectsOfType<T>().size());
}

TEST_P(DestructionSceneTest, AnEventWithItsLoopPiecesScoringClockAndPanels) {
    const SceneCase& c = GetParam();
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    ASSERT_TRUE(h->loadSceneNow(c.name));
    // Gives the spawner and the start-up code time to run and the car time to settle before
    // anything is read.
    h.frames(10);
    EXPECT_EQ(h->activeSceneIndex(), c.buildIndex);
    ASSERT_TRUE(ChaosManager::Instance);
    ASSERT_TRUE(PauseUI::Instance);
    EXPECT_TRUE(PauseUI::Instance->inGameCont->isVisible()) << "the HUD shows from the start";
    auto* timer = h->findObjectOfType<DriftTimer>();
    ASSERT_TRUE(timer && timer->timerText && timer->moneyText);
    ASSERT_TRUE(CarSpawner::Instance && CarSpawner::Instance->playerCar);
    auto* car = CarSpawner::Instance->playerCar->getComponent<vehicle::CarController>();
    EXPECT_EQ(ChaosManager::Instance->playerRB.get(), car->rigidbody()) << "scoring follows the player's car";
    EXPECT_FLOAT_EQ(car->steering.abs, 0.7f);
    EXPECT_TRUE(PauseUI::Instance->driftCont->transform().find("Records")) << "records beside the reward";

    auto* course = h->findObjectOfType<vehicle::RacePath>();
    ASSERT_TRUE(course && course->usable());
    EXPECT_TRUE(course->closed);
    const std::vector<Vec3> centre = scenes::destructionCourse(c.layout);
    // Must hold before the loop below. The wrap to index 0 there also measures the gap from the
    // last point back to the first, so the loop has to close as evenly as it runs: 4.5 to 7.5 m
    // between neighbours.
    ASSERT_EQ(centre.size(), course->size());
    for (size_t i = 0; i < centre.size(); ++i)
        EXPECT_NEAR(glm::length(centre[(i + 1) % centre.size()] - centre[i]), 6.f, 1.5f)
            << "evenly spaced at " << i;
    // The car starts on the loop, facing along it.
    const Vec3 start = car->rigidbody()->position();
    // The car's height is dropped, so that just its place on the ground is compared with the first
    // point of the course.
    EXPECT_LT(glm::length(Vec3(start.x, 0, start.z) - centre[0]), 1.f);
    // A dot product above 0.95 means the car points within about 18 degrees of the first stretch.
    EXPECT_GT(glm::dot(car->transform().forward(), glm::normalize(centre[1] - centre[0])), 0.95f);

    const scenes::DestructionCounts n = scenes::destructionCounts(c.layout);
    World& w = h.world();
    EXPECT_EQ(count<DestructableProp>(w), n.props);
    EXPECT_EQ(count<BushSplush>(w), n.bushes);
    // Boards and signs both hang on a PhysicsJointSetup, so the component count is the sum of the
    // two.
    EXPECT_EQ(count<PhysicsJointSetup>(w), n.boards + n.signs);
    EXPECT_EQ(count<DestructableHealth>(w), n.blocks);
    EXPECT_EQ(count<Explosion>(w), n.barrels);
    // Nothing broke while the car settled, and every joint holds.
    EXPECT_EQ(ChaosManager::Instance->gainedScore, 0.f);
    for (auto* j : w.findObjectsOfType<PhysicsJointSetup>())
        EXPECT_FALSE(j->joint->broken()) << j->gameObject().name();
    for (auto* e : w.findObjectsOfType<Explosion>()) EXPECT_FALSE(e->isExploded);
}

// The third number picks the layout, which the scene names do not give: Destruction1 is layout 3.
// The names also become part of the test names, where GoogleTest accepts just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Lots, DestructionSceneTest,
                         ::testing::Values(SceneCase{"Destructive_0", 19, 0},
                                           SceneCase{"Destructive_1", 21, 1},
                                           SceneCase{"Destructive_2", 23, 2},
                                           SceneCase{"Destruction1", 25, 3},
                                           SceneCase{"Destruction2", 27, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The city's destruction offer leads to the lot "DestructiveScene" names; a stored number with no lot
// is logged and leaves the player where they are.
TEST(DestructionScenes, TheHubsOfferLoadsTheOfferedLot) {
    struct Case {
        int stored;
        const char* lands;
    } cases[] = {
        {0, "Destructive_0"}, {1, "Destructive_1"}, {2, "Destructive_2"}, {7, "FreeMap"}, {-3, "FreeMap"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        testing_support::Harness h;
        scenes::registerScenes(h->sceneList());
        ASSERT_TRUE(h->loadSceneNow("FreeMap"));
        h.frames(2);
        // Set once the city is loaded and just before the offer is taken, so the offer has to read
        // the stored number at the moment of the call.
        saved::DestructiveScene.set(c.stored);
        ASSERT_TRUE(PauseUI::Instance);
        PauseUI::Instance->StartDestructiveScene();
        // The new scene is in place only after some frames, not when the call returns.
        h.frames(3);
        EXPECT_EQ(h->activeSceneName(), c.lands);
        // The instance is static and outlives a harness. The last two cases follow ones that had a
        // manager, so they also show that it is cleared when its world goes.
        EXPECT_EQ(static_cast<bool>(ChaosManager::Instance), std::string(c.lands) != "FreeMap")
            << "only a destruction lot has a chaos manager";
    }
}

TEST(DestructionScenes, AnUnknownLayoutIsLoggedAndGivesTheFirst) {
    testing_support::Harness h;
    // The course for 7 is compared point by point with that of layout 0, the one for -1 just by
    // its length.
    EXPECT_EQ(scenes::destructionCourse(7), scenes::destructionCourse(0));
    EXPECT_TRUE(h.loggedError("No destruction layout 7"));
    EXPECT_EQ(scenes::destructionCourse(-1).size(), scenes::destructionCourse(0).size());
}

// The end of the event: the timer settles the combo, the finish panel shows the total, and the doubled
// reward pays it once more, once.
TEST(DestructionScenes, TheClockEndsTheEventAndTheDoubleRewardPaysOnce) {
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    saved::Money.set(100);
    ASSERT_TRUE(h->loadSceneNow("Destructive_0"));
    h.frames(10);
    auto* timer = h->findObjectOfType<DriftTimer>();
    ChaosManager::Instance->IncreaseChaos(300);  // 72 points at a standstill
    // The time left is read from the timer itself, so the wait fits whatever length the event has;
    // the extra 1.5 s lets the finish run through.
    h.seconds(static_cast<double>(timer->timer) + 1.5);
    EXPECT_TRUE(PauseUI::Instance->isFinished);
    EXPECT_EQ(Time::timeScale(), 0.f);
    // The 72 points become 72 in money: 100 + 72 = 172 at once, and the same 72 stays stored as
    // the amount the double reward pays again.
    EXPECT_EQ(saved::FutureMoney.get(), 72);
    EXPECT_EQ(saved::Money.get(), 172);
    // Records are kept by build index, and 19 is that of Destructive_0.
    EXPECT_EQ(saved::ChaosScoreRecord(19).get(), 72);
    EXPECT_EQ(timer->moneyText->text, "+$72");
    ASSERT_TRUE(PauseUI::Instance->doubleRewardCont->isVisible());
    auto* button =
        PauseUI::Instance->doubleRewardCont->transform().find("Double")->gameObject().getComponent<Button>();
    ASSERT_TRUE(button && button->gameObject().getComponent<RewardButton>());
    // 172 + 72 = 244. The second click finds the reward already paid and must leave the sum as it
    // is.
    button->onClick.invoke();
    EXPECT_EQ(saved::Money.get(), 244);
    button->onClick.invoke();
    EXPECT_EQ(saved::Money.get(), 244) << "paid once";
}

}  // namespace
