/*
 * Checks the finished drift scenes from outside: each test builds its own harness, and those that
 * need a scene register the scene list, load one by name and step frames so that its objects can
 * set themselves up. Assertions then go through what the scene leaves behind, such as the Instance
 * pointers, found objects, saved values and preferences. The parameterised test runs the same
 * checks over five lots, while the others cover the drift offer, an unknown layout, the reward
 * button and the race times in the records panel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/events/DriftManager.h"
#include "game/events/DriftTimer.h"
#include "game/events/RecordMainMenu.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/shop/RewardButton.h"
#include "scenes/DriftScenes.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/RacePath.h"

using namespace engine;

namespace {

// One lot: the name it is loaded by, the index the world must report once it is active, and the
// layout number handed to driftCourse for comparison with the course in the scene.
struct SceneCase {
    const char* name;
    int buildIndex;
    int layout;
};
class DriftSceneTest : public ::testing::TestWithParam<SceneCase> {};

TEST_P(DriftSceneTest, ADriftEventWithItsCourseScoringClockAndLooseCar) {
    const SceneCase& c = GetParam();
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    ASSERT_TRUE(h->loadSceneNow(c.name));
    h.frames(10);
    EXPECT_EQ(h->activeSceneIndex(), c.buildIndex);
    ASSERT_TRUE(DriftManager::Instance);
    ASSERT_TRUE(PauseUI::Instance);
    EXPECT_TRUE(PauseUI::Instance->isDrift);
    EXPECT_TRUE(h->findObjectOfType<DriftTimer>());
    // Both pointers are asserted together because the next line dereferences playerCar; a missing
    // car ends the test here instead of crashing it.
    ASSERT_TRUE(CarSpawner::Instance && CarSpawner::Instance->playerCar);
    auto* car = CarSpawner::Instance->playerCar->getComponent<vehicle::CarController>();
    EXPECT_EQ(DriftManager::Instance->playerRB.get(), car->rigidbody()) << "scoring follows the player's car";
    EXPECT_EQ(car->steering.driftHelp, 1.f);
    EXPECT_TRUE(PauseUI::Instance->driftCont->transform().find("Records")) << "records beside the reward";

    auto* course = h->findObjectOfType<vehicle::RacePath>();
    ASSERT_TRUE(course && course->usable());
    EXPECT_TRUE(course->closed);
    EXPECT_GT(course->length(), 200.f);
    // The course and its cones stay on the tarmac pad (240 m across).
    for (size_t i = 0; i < course->size(); ++i) {
        // The pad is square and centred on the origin, so the larger of |x| and |z| decides. A
        // centre point at x = 100 passes only if the lane's half width is below 20.
        const Vec3 p = course->point(i);
        EXPECT_LT(std::max(std::abs(p.x), std::abs(p.z)) + scenes::kDriftLaneHalfWidth, 120.f) << i;
    }
    const std::vector<Vec3> centre = scenes::driftCourse(c.layout);
    ASSERT_EQ(centre.size(), course->size());
    // Writing i + 1 < size() keeps the unsigned index valid even for an empty list. Each gap may
    // be 6.5 to 9.5 m; the gap that closes the loop, from the last point to the first, is not
    // measured here.
    for (size_t i = 0; i + 1 < centre.size(); ++i)
        EXPECT_NEAR(glm::length(centre[i + 1] - centre[i]), 8.f, 1.5f) << "evenly spaced at " << i;
    const GameObject* conesGo = h->find("Cones");
    const Transform* cones = conesGo ? &conesGo->transform() : nullptr;
    ASSERT_TRUE(cones);
    // Fifteen cones a side at 16 m stand for a lap of about 240 m, so the bound has to be met by
    // cones on both sides.
    EXPECT_GE(cones->childCount(), 30u) << "a cone every 16 m on both sides";
}

INSTANTIATE_TEST_SUITE_P(Scenes, DriftSceneTest,
                         ::testing::Values(SceneCase{"Drift_0", 18, 0}, SceneCase{"Drift_1", 20, 1},
                                           SceneCase{"Drift_2", 22, 2}, SceneCase{"Drift1", 24, 3},
                                           SceneCase{"Drift2", 26, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The city's drift offer leads to the lot "DriftScene" names, which holds the drift event.
TEST(DriftOffer, StartDriftSceneLoadsTheOfferedLot) {
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    ASSERT_TRUE(h->loadSceneNow("Drift_0"));
    h.frames(2);
    // The stored number picks the lot: 2 must lead to "Drift_2", a different scene from the one
    // loaded above, so staying put would fail.
    h->prefs().setInt("DriftScene", 2);
    PauseUI::Instance->StartDriftScene();
    // The new scene is looked for only after a few frames, since the call need not have switched
    // scenes by the time it returns.
    h.frames(3);
    EXPECT_EQ(h->activeSceneName(), "Drift_2");
    EXPECT_EQ(h->prefs().getInt("DayNight", 0), 1);
    EXPECT_TRUE(DriftManager::Instance);
}

TEST(DriftCourse, AnUnknownLayoutIsLoggedAndGivesTheFirst) {
    testing_support::Harness h;
    EXPECT_EQ(scenes::driftCourse(7), scenes::driftCourse(0));
    EXPECT_TRUE(h.loggedError("No drift layout 7"));
}

// At the end of a drift event the hub's double-reward button pays the event's prize once more, once
// (it is not a race, so there is no race result to pay it).
TEST(DriftReward, TheDoubleRewardPaysTheEventsPrizeOnce) {
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    ASSERT_TRUE(h->loadSceneNow("Drift_0"));
    h.frames(10);
    auto* timer = h->findObjectOfType<DriftTimer>();
    ASSERT_NE(timer, nullptr);
    // The wait is taken from the scene's own timer, so the test holds if the event's length
    // changes; the extra 1.5 s carries it past the end.
    h.seconds(static_cast<double>(timer->timer) + 1.5);
    ASSERT_TRUE(PauseUI::Instance->isFinished);
    // Both amounts are set after the event has ended, so its own payout cannot disturb them: 1000
    // + 300 must give 1300.
    saved::FutureMoney.set(300);
    saved::Money.set(1000);
    auto* button =
        PauseUI::Instance->doubleRewardCont->transform().find("Double")->gameObject().getComponent<Button>();
    ASSERT_TRUE(button && button->gameObject().getComponent<RewardButton>());
    button->onClick.invoke();
    EXPECT_EQ(saved::Money.get(), 1300);
    button->onClick.invoke();
    EXPECT_EQ(saved::Money.get(), 1300) << "paid once";
}

TEST(RaceRecordsPanel, TimesReadAsMinutesAndSecondsAndNoFinishAsADash) {
    // 75 s is one minute and 15 s, and the seconds are padded to two digits, so 5 reads "0:05".
    // Zero, negative values and the huge ones count as no finish.
    const std::pair<int32_t, const char*> cases[] = {
        {75, "1:15"}, {5, "0:05"}, {600, "10:00"}, {9999999, "-"}, {0, "-"}, {-3, "-"}, {2147483647, "-"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(RecordMainMenu::raceTimeText(seconds), text) << seconds;
}

// The records beside a finished event list the best time of every race next to its own records.
TEST(RaceRecordsPanel, TheFinishedEventListsTheRaceBests) {
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    // Record 10 must come out in row 1 and record 3 in row 0, so different times are stored to
    // expose swapped rows. Nothing is stored for the last row, which therefore shows a dash.
    saved::Record(10).set(75);
    saved::Record(3).set(52);
    ASSERT_TRUE(h->loadSceneNow("Drift_0"));
    h.frames(10);
    auto* menu = h->findObjectOfType<RecordMainMenu>(true);
    ASSERT_NE(menu, nullptr);
    menu->Refresh();
    // The free race, then Racing_0 .. Racing_7.
    ASSERT_EQ(menu->raceText.size(), 9u);
    ASSERT_TRUE(menu->raceText[0] && menu->raceText[1] && menu->raceText[8]);
    EXPECT_EQ(menu->raceText[0]->text, "0:52");
    EXPECT_EQ(menu->raceText[1]->text, "1:15");
    EXPECT_EQ(menu->raceText[8]->text, "-");
}

}  // namespace
