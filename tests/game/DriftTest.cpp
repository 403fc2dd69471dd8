/*
 * Tests drift scoring in isolation, then the timed event and the record displays built on it. A
 * fixture loads a small scene with a manager, its score panel and a floating body; a test attaches
 * the body, sets its slide and steps frames, after which points, texts and saved values can be
 * compared with exact expectations. Ending a drift moves its points into the total, the money and
 * the records, which the timer tests rely on when the clock runs out. Tests without the fixture
 * build only the objects they need.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/components/Collider.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/events/DriftLevelStat.h"
#include "game/events/DriftManager.h"
#include "game/events/DriftTimer.h"
#include "game/events/RecordMainMenu.h"
#include "game/flow/PauseUI.h"
#include "game/localization/Tr.h"
#include "scenes/Hub.h"
#include "tests/support/EventPanel.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/CarFactory.h"
#include "vehicle/GameController.h"
#include "vehicle/WheelCollider.h"

using namespace engine;

namespace {

// Records are stored per scene index, so this number is also the suffix of the "DscoreHS18" and
// "DtimeHS18" keys used below.
constexpr int kScene = 18;

// A drift scene with a floating body instead of a car: its velocity and heading are set directly, so
// each frame's drift angle and speed are exact.
class DriftTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The builder runs when the scene loads, not when it is added, so manager and body stay
        // null until loadSceneNow below has succeeded.
        h.addScene(kScene, "Drift_0", [this](World&) {
            auto* canvas = GameObject::create("DriftCanvas");
            manager = GameObject::create("DriftManager", &canvas->transform())->addComponent<DriftManager>();
            manager->canvas = canvas;
            const auto panel = testing_support::addEventPanel(*canvas);
            manager->_currentDriftContainer = panel.current;
            manager->_HSDriftContainer = panel.best;
            manager->_totalDriftScore = panel.total;
            manager->_gainDriftScore = panel.gain;
            manager->_gainDriftMultiplier = panel.multiplier;
            manager->_HSDriftScore = panel.bestText;
            body = testing_support::addFloatingBody();
        });
        h.addScene(8, "FreeMap", [](World&) {});
        ASSERT_TRUE(h->loadSceneNow(kScene));
        h.frames(1);
    }
    // Heading +Z; the velocity at `angle` degrees from it to the right, at `speed`.
    void slide(float speed, float angle) {
        // Angle 0 is straight ahead along +Z and a positive angle slides towards +X. For example,
        // 20 m/s at 40 degrees gives a velocity of about (12.9, 0, 15.3).
        const float a = glm::radians(angle);
        // The identity rotation and zero spin put the heading back on +Z, so a second call in the
        // same test does not inherit any turn from the frames before.
        body->setRotation(Quat(1, 0, 0, 0));
        body->setAngularVelocity(Vec3(0));
        body->setVelocity(speed * Vec3(std::sin(a), 0, std::cos(a)));
    }
    // Kept out of SetUp so that a test can also check that nothing is scored while the manager has
    // no body.
    void attach() { manager->playerRB = body; }
    testing_support::Harness h;
    DriftManager* manager = nullptr;
    Rigidbody* body = nullptr;
};

struct FrameCase {
    float speed, angle;
    bool drifting;
};
class DriftFrameTest : public DriftTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(DriftFrameTest, OnlyFastWideSlidesScore) {
    const FrameCase& c = GetParam();
    // The rule is asked directly first, then the same case is run through ten real frames, so both
    // the predicate and the frame update that uses it are covered.
    EXPECT_EQ(manager->isDriftingFrame(c.speed, c.angle), c.drifting)
        << c.speed << " m/s " << c.angle << " deg";
    if (c.speed >= 400) return;  // the body integrator is not the point at that speed
    attach();
    slide(c.speed, c.angle);
    h.frames(10);
    EXPECT_EQ(manager->gainedDriftScore > 0, c.drifting) << c.speed << " m/s " << c.angle << " deg";
}

// The pairs sit on either side of each limit: 6 m/s fails and 6.1 passes, 27 degrees fails and
// 27.2 passes, 99.5 passes and 100 fails, 399 m/s passes and 400 fails. The -40 case shows that a
// slide to the left counts as well.
INSTANTIATE_TEST_SUITE_P(Thresholds, DriftFrameTest,
                         ::testing::Values(FrameCase{5, 40, false}, FrameCase{6, 40, false},
                                           FrameCase{6.1f, 40, true}, FrameCase{20, 27, false},
                                           FrameCase{20, 27.2f, true}, FrameCase{20, -40, true},
                                           FrameCase{20, 99.5f, true}, FrameCase{20, 100, false},
                                           FrameCase{20, 150, false}, FrameCase{399, 40, true},
                                           FrameCase{400, 40, false}, FrameCase{450, 40, false}));

TEST(DriftMath, MultiplierAngleAndTexts) {
    // Zero and negative points both give exactly 1, so a drift starts at the plain rate and a bad
    // score cannot shrink or invert it.
    EXPECT_FLOAT_EQ(DriftManager::multiplierFor(0), 1.f);
    EXPECT_FLOAT_EQ(DriftManager::multiplierFor(-5), 1.f);
    EXPECT_NEAR(DriftManager::multiplierFor(1000), 2.03f, 0.01f);
    EXPECT_NEAR(DriftManager::multiplierFor(2500), 2.73f, 0.01f);
    EXPECT_EQ(DriftManager::multiplierText(1.f), "1.0X");
    EXPECT_EQ(DriftManager::multiplierText(DriftManager::multiplierFor(1000)), "2.0X");
    EXPECT_EQ(DriftManager::multiplierText(DriftManager::multiplierFor(2500)), "2.7X");
    EXPECT_EQ(DriftManager::multiplierText(12.34f), "12.3X");
    // For a multiplier of 1 the size is 30 plus 10 to the power 0.6, about 34. At 100 the expected
    // size is a flat 60.
    EXPECT_FLOAT_EQ(DriftManager::multiplierFontSize(1.f), 30.f + std::pow(10.f, 0.6f));
    EXPECT_FLOAT_EQ(DriftManager::multiplierFontSize(100.f), 60.f);
    // The angle is signed: velocity to the right of the heading is positive, to the left negative.
    EXPECT_NEAR(DriftManager::driftAngle({0, 0, 1}, {1, 0, 1}), 45.f, 1e-3f);
    EXPECT_NEAR(DriftManager::driftAngle({0, 0, 1}, {-1, 0, 1}), -45.f, 1e-3f);
    // With no velocity or no heading there is no direction to compare, and the answer must be a
    // plain 0 rather than NaN.
    EXPECT_EQ(DriftManager::driftAngle({0, 0, 1}, {0, 0, 0}), 0.f);
    EXPECT_EQ(DriftManager::driftAngle({0, 0, 0}, {1, 0, 0}), 0.f);
}

TEST_F(DriftTest, PointsFollowTheFormulaFromMultiplierOne) {
    attach();
    // At this speed and angle the formula yields about 5.2 * 11.0 * 2 = 114 points a second, or
    // roughly 1.9 in a frame of a sixtieth of a second.
    slide(20, 40);
    h.frames(1);
    // First frame: c = 1.
    const float first = 2.f * std::pow(20.f, 0.55f) * std::pow(40.f, 0.65f) * Time::deltaTime();
    EXPECT_NEAR(manager->gainedDriftScore, first, first * 0.02f);
    EXPECT_EQ(manager->_gainDriftMultiplier->text, "1.0X");
    EXPECT_TRUE(manager->_currentDriftContainer->isVisible());
    EXPECT_TRUE(h.logged("StartDrift"));
    h.frames(1);
    // The multiplier for a frame comes from the points held before it, so the second frame adds c
    // * first, with c taken from the first frame's points alone.
    const float c = DriftManager::multiplierFor(first);
    EXPECT_NEAR(manager->gainedDriftScore, first + c * first, first * 0.04f) << "c from the points before";
    // The level's factor multiplies on top of the combo multiplier, and only the gain made after
    // it was set is measured, hence the difference from before.
    manager->LevelMultiplier = 3;
    const float before = manager->gainedDriftScore;
    h.frames(1);
    EXPECT_NEAR(manager->gainedDriftScore - before, 3 * DriftManager::multiplierFor(before) * first,
                first * 0.1f);
}

TEST_F(DriftTest, GraceTimeKeepsTheComboAndLongerEndsIt) {
    attach();
    slide(20, 40);
    h.seconds(1.0);
    const float combo = manager->gainedDriftScore;
    // Angle 0 at unchanged speed: the car still moves fast but no longer slides, so only the grace
    // time keeps the drift alive.
    slide(20, 0);
    h.seconds(2.0);
    EXPECT_EQ(manager->gainedDriftScore, combo) << "straight for 2 s: the drift is waiting";
    // Points are not paid while the drift is still open, even during the wait.
    EXPECT_EQ(engine::Prefs::getInt("Money", 0), 0);
    slide(20, 40);
    h.frames(1);
    EXPECT_GT(manager->gainedDriftScore, combo) << "one drift, growing";
    // A fresh drift would show 1.0X in its first frame, as in the formula test; any other text
    // shows that the old points still feed the multiplier.
    EXPECT_NE(manager->_gainDriftMultiplier->text, "1.0X");
    slide(20, 0);
    // The wait is counted anew from the last sliding frame. The 2 s spent straight before do not
    // add to it, and 3.2 s alone pass the limit of 3.
    h.seconds(3.2);
    EXPECT_EQ(manager->gainedDriftScore, 0.f) << "ended after more than 3 s";
    // The total is a whole number, and the same amount must reach the money, the event's prize and
    // the scene's best score. Nothing was stored before, so the first drift sets the record.
    const int32_t g = manager->totalDriftScore;
    EXPECT_GT(g, 0);
    EXPECT_EQ(engine::Prefs::getInt("Money", 0), g);
    EXPECT_EQ(engine::Prefs::getInt("FutureMoney", 0), g);
    EXPECT_EQ(engine::Prefs::getInt("DscoreHS18", -1), g);
    // From the start to the stop: 1 + 2 + 1 frame + the 3 s of grace.
    EXPECT_NEAR(engine::Prefs::getFloat("DtimeHS18", -1), 6.0f, 0.1f);
    EXPECT_EQ(manager->_gainDriftScore->text, "+" + std::to_string(g));
    EXPECT_EQ(manager->_totalDriftScore->text, std::to_string(g));
    EXPECT_TRUE(manager->_currentDriftContainer->isVisible()) << "for 2 s of real time";
    // The finished drift's panel stays for 2 s after the stop, so 2.1 s more is enough to see it
    // hidden.
    h.seconds(2.1);
    EXPECT_FALSE(manager->_currentDriftContainer->isVisible());
}

TEST_F(DriftTest, TwoDriftsAddUpAndOnlyABetterDriftSetsTheRecord) {
    // Plays one drift with a chosen score. No body is attached, so the frame adds no points of its
    // own, and stamping the last valid time with the current time keeps the grace check from
    // ending the drift before StopDrift does.
    auto drift = [&](float points) {
        manager->StartDrift();
        manager->gainedDriftScore = points;
        manager->lastValidDriftTime = static_cast<float>(Time::time());
        h.frames(1);
        manager->StopDrift();
    };
    // Money starts above zero to show that drifts add to it: 100.4 counts as 100, so 7 + 100 + 50
    // = 157.
    engine::Prefs::setInt("Money", 7);
    drift(100.4f);
    drift(50);
    EXPECT_EQ(manager->totalDriftScore, 150);
    EXPECT_EQ(engine::Prefs::getInt("FutureMoney", 0), 150);
    EXPECT_EQ(engine::Prefs::getInt("Money", 0), 157);
    EXPECT_EQ(engine::Prefs::getInt("DscoreHS18", -1), 100) << "a single drift, not the total";
    drift(120);
    EXPECT_EQ(engine::Prefs::getInt("DscoreHS18", -1), 120) << "better than the record, below the total";
    // 110 falls between the first drift and the record of 120, so the record must stay although
    // the total goes on growing.
    drift(110);
    EXPECT_EQ(engine::Prefs::getInt("DscoreHS18", -1), 120);
    EXPECT_EQ(manager->_HSDriftScore->text, "120");
    EXPECT_TRUE(manager->_HSDriftContainer->isVisible()) << "a record exists";
}

TEST_F(DriftTest, StoredRecordsOfAnyValueAndHugeScoresAreSafe) {
    struct Case {
        int32_t score;
        float time;
        bool scoreBeaten, timeBeaten;
    } cases[] = {
        {-50, -3.f, true, true},
        {std::numeric_limits<int32_t>::max(), 1e30f, false, false},
        {std::numeric_limits<int32_t>::min(), std::numeric_limits<float>::quiet_NaN(), true, true},
        {0, std::numeric_limits<float>::infinity(), true, true},
        {0, -std::numeric_limits<float>::infinity(), true, true},
    };
    // Each pass plants a stored score and time, then plays a 10-point drift of 30 frames, about
    // half a second. A stored score falls if 10 is higher. A stored time falls if it is lower than
    // 0.5 or not finite; infinity would win a plain comparison, so it has to be recognised as no
    // record.
    for (const Case& c : cases) {
        engine::Prefs::setInt("DscoreHS18", c.score);
        engine::Prefs::setFloat("DtimeHS18", c.time);
        manager->StartDrift();
        manager->gainedDriftScore = 10;
        manager->lastValidDriftTime = static_cast<float>(Time::time());
        h.frames(30);
        manager->StopDrift();
        EXPECT_EQ(engine::Prefs::getInt("DscoreHS18", 0) == 10, c.scoreBeaten) << c.score;
        const float t = engine::Prefs::getFloat("DtimeHS18", 0);
        // Compares the stored time with the drift's own half second; the 0.05 margin allows for a
        // few frames either way.
        EXPECT_EQ(std::abs(t - 0.5f) < 0.05f, c.timeBeaten) << c.time;
    }
    // Points beyond any 32-bit amount saturate instead of wrapping.
    engine::Prefs::setInt("Money", std::numeric_limits<int32_t>::max() - 5);
    manager->StartDrift();
    // This score exceeds what int32_t can hold, so converting it unchecked would be undefined
    // behaviour. The total has to stop at the maximum, and the money, only 5 below it beforehand,
    // must stop there too.
    manager->gainedDriftScore = 1e20f;
    manager->lastValidDriftTime = static_cast<float>(Time::time());
    manager->StopDrift();
    EXPECT_EQ(engine::Prefs::getInt("Money", 0), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(manager->totalDriftScore, std::numeric_limits<int32_t>::max());
    manager->StartDrift();
    // NaN has no integer value either. The total is already at the maximum and must stay there,
    // neither reset nor pushed negative by the stop.
    manager->gainedDriftScore = std::numeric_limits<float>::quiet_NaN();
    manager->lastValidDriftTime = static_cast<float>(Time::time());
    manager->StopDrift();
    EXPECT_EQ(manager->totalDriftScore, std::numeric_limits<int32_t>::max());
}

TEST_F(DriftTest, StoppingWithNoDriftSetsNoRecordAndScoringNeedsABody) {
    // The body slides hard enough to score, but attach() is not called, so the manager has nothing
    // to follow.
    slide(20, 40);
    h.seconds(1.0);
    EXPECT_EQ(manager->gainedDriftScore, 0.f) << "no player body: no scoring";
    manager->StopDrift();
    // The default of -1 tells a written zero from a missing key: stopping stores the total of 0 as
    // the prize, yet writes neither record key.
    EXPECT_EQ(engine::Prefs::getInt("FutureMoney", -1), 0);
    EXPECT_FALSE(engine::Prefs::hasKey("DtimeHS18")) << "idle time is no drift";
    EXPECT_FALSE(engine::Prefs::hasKey("DscoreHS18"));
    // -1 stands for no record, which keeps it apart from a stored score or time of 0.
    EXPECT_EQ(DriftManager::GetBestDriftScore(18), -1);
    EXPECT_EQ(DriftManager::GetBestDriftTime(18), -1.f);
}

TEST_F(DriftTest, HideAndShowRestoreTheCanvasAsItWas) {
    manager->HideUI();
    EXPECT_FALSE(manager->canvas->activeSelf());
    manager->ShowUI();
    EXPECT_TRUE(manager->canvas->activeSelf());
    // Hidden by someone else before HideUI, the canvas must not be switched on by ShowUI; the
    // state found at hiding time is what gets restored.
    manager->canvas->setActive(false);
    manager->HideUI();
    manager->ShowUI();
    EXPECT_FALSE(manager->canvas->activeSelf()) << "hidden before: stays hidden";
}

// The package's selection hook sets the drift handling on the selected car.
TEST(DriftSetup, SelectingThePlayersCarLoosensItsGrip) {
    testing_support::Harness h;
    DriftManager* manager;
    GameObject* car;
    {
        // The manager and the car are both created inside the scope, and it closes before the
        // first frame is stepped.
        World::BuildScope scope(h.world());
        manager = GameObject::create("DriftManager")->addComponent<DriftManager>();
        car = h->instantiate(vehicle::makeCarPrefab({}), {0, 0, 0}, Quat(1, 0, 0, 0));
    }
    auto* controller = car->getComponent<vehicle::CarController>();
    h.frames(1);
    // Checked before the selection so that the change to 1 below can only come from choosing the
    // car.
    EXPECT_EQ(controller->steering.driftHelp, 0.f);
    vehicle::GameController::get().selectPlayerCar(controller);
    EXPECT_EQ(manager->playerRB.get(), controller->rigidbody());
    EXPECT_EQ(controller->steering.driftHelp, 1.f);
    EXPECT_EQ(controller->steering.abs, 0.f);
    EXPECT_EQ(controller->steering.tractionControl, 0.f);
    for (const auto& w : controller->wheels) {
        const auto& f = w.collider->forwardFriction;
        const auto& s = w.collider->sidewaysFriction;
        // Driven and free wheels get different curves. The sideways value past the peak is 0.3 on
        // driven wheels against 1.0 on the others, so the driven ones give way much sooner once
        // sliding.
        if (w.drive) {
            EXPECT_EQ(f.extremumValue, 1.4f);
            EXPECT_EQ(f.asymptoteValue, 1.2f);
            EXPECT_EQ(s.extremumSlip, 0.3f);
            EXPECT_EQ(s.asymptoteValue, 0.3f);
        } else {
            EXPECT_EQ(f.extremumValue, 1.6f);
            EXPECT_EQ(f.asymptoteValue, 0.8f);
            EXPECT_EQ(s.extremumValue, 1.4f);
            EXPECT_EQ(s.asymptoteValue, 1.0f);
        }
    }
}

// ---------------------------------------------------------------- the timed event

class DriftTimerTest : public DriftTest {
protected:
    // Adds the hub and the clock to the scene the base fixture has already loaded, so the drift
    // manager exists before the timer does. The length must be set here, before the first frame is
    // stepped, for the countdown to start from it.
    void makeTimer(int seconds) {
        World::BuildScope scope(h.world());
        hub = scenes::addHub({.isRacing = true, .isDrift = true});
        auto* go = GameObject::create("Timer");
        timer = go->addComponent<DriftTimer>();
        timer->timer = seconds;
        timer->timerText = GameObject::create("TimerText")->addComponent<Text>();
        timer->moneyText = GameObject::create("MoneyText")->addComponent<Text>();
    }
    PauseUI* hub = nullptr;
    DriftTimer* timer = nullptr;
};

TEST_F(DriftTimerTest, CountsDownInRealTimeThroughPausesAndEndsWithTheReward) {
    makeTimer(5);
    h.frames(1);
    EXPECT_EQ(timer->timerText->text, "5");
    attach();
    slide(20, 40);
    // Together with the first frame about 1.07 s have passed, and 4 is shown. After the pause it
    // is 3.07 s and 2, and after the last stretch 5.07 s and 0, so each check lies clear of a
    // whole second.
    h.seconds(1.05);
    EXPECT_EQ(timer->timerText->text, "4");
    Time::setTimeScale(0);  // paused: the clock goes on, the drift waits
    h.seconds(2.0);
    EXPECT_EQ(timer->timerText->text, "2");
    // The paused 2 s must not end the drift, whose points are still open and unpaid.
    EXPECT_GT(manager->gainedDriftScore, 0.f);
    Time::setTimeScale(1);
    h.seconds(2.0);
    EXPECT_EQ(timer->timerText->text, "0");
    EXPECT_TRUE(hub->isFinished);
    EXPECT_TRUE(hub->driftCont->isVisible());
    // The end stops game time, yet the double reward appears in the next 1.1 s, so its delay has
    // to run in real time.
    EXPECT_EQ(Time::timeScale(), 0.f);
    const int32_t total = manager->totalDriftScore;
    EXPECT_GT(total, 0) << "the drift in progress was ended";
    // The reward text, the manager's total and the money must agree, which holds only if the open
    // drift is stopped before the text is written.
    EXPECT_EQ(timer->moneyText->text, TavixTranslation::moneyGain(total));
    EXPECT_EQ(engine::Prefs::getInt("Money", 0), total);
    EXPECT_FALSE(hub->doubleRewardCont->isVisible());
    h.seconds(1.1);
    EXPECT_TRUE(hub->doubleRewardCont->isVisible()) << "a second later";
    EXPECT_EQ(timer->timerText->text, "0") << "once";
}

TEST_F(DriftTimerTest, AnEventWithNoPointsShowsPlusZero) {
    // A leftover prize must not be shown as this event's reward. Ending the event stops the
    // manager, which overwrites the stored amount with its total of 0.
    engine::Prefs::setInt("FutureMoney", 999);  // the last race's prize
    makeTimer(1);
    h.seconds(1.2);
    EXPECT_EQ(timer->moneyText->text, "+$0");
    EXPECT_TRUE(hub->isFinished);
    h.seconds(1.1);
    EXPECT_FALSE(hub->doubleRewardCont->isVisible()) << "no offer to double nothing";
}

// A destruction scene has a timer but no drift manager: the event still ends, with the total it has.
TEST(DriftTimerAlone, EndsAnEventWithoutADriftManager) {
    testing_support::Harness h;
    // With no manager to write a total, the stored amount is shown as it stands, the opposite of
    // the case above.
    engine::Prefs::setInt("FutureMoney", 321);
    PauseUI* hub;
    DriftTimer* timer;
    {
        World::BuildScope scope(h.world());
        hub = scenes::addHub({.isRacing = true});
        timer = GameObject::create("Timer")->addComponent<DriftTimer>();
        timer->timer = 2;
        timer->moneyText = GameObject::create("MoneyText")->addComponent<Text>();
    }
    h.seconds(2.2);
    // Instance has to be empty again here, although the fixture tests each had a manager of their
    // own.
    EXPECT_EQ(DriftManager::Instance.get(), nullptr);
    EXPECT_TRUE(hub->isFinished);
    EXPECT_EQ(timer->moneyText->text, "+$321");
    EXPECT_TRUE(h.logged("Timed event over: +321"));
}

// ---------------------------------------------------------------- records

TEST(Records, PanelShowsMoneyAndDestructionBestsAndDriftRowsTheirScene) {
    testing_support::Harness h;
    engine::Prefs::setInt("Money", 4321);
    engine::Prefs::setInt("ChaosScoreHS1", 10);
    engine::Prefs::setInt("ChaosScoreHS3", 30);
    engine::Prefs::setInt("ChaosScoreHS19", 190);
    engine::Prefs::setInt("DscoreHS20", 777);
    engine::Prefs::setFloat("DtimeHS20", 4.5f);
    engine::Prefs::setInt("DscoreHS22", 50);
    engine::Prefs::setFloat("DtimeHS22", 0.5f);
    RecordMainMenu* menu;
    RecordMainMenu* listed;
    DriftLevelStat* withRecord;
    DriftLevelStat* shortRecord;
    // Held through a Ref because this row goes away while the test runs: a Ref can be tested
    // afterwards, where a raw pointer would be left dangling.
    Ref<DriftLevelStat> removed;
    {
        World::BuildScope scope(h.world());
        menu = GameObject::create("Records")->addComponent<RecordMainMenu>();
        menu->mainText = GameObject::create("Money")->addComponent<Text>();
        for (int i = 0; i < 3; ++i) menu->text.emplace_back(GameObject::create("T")->addComponent<Text>());
        listed = GameObject::create("Listed")->addComponent<RecordMainMenu>();
        listed->text.emplace_back(GameObject::create("T")->addComponent<Text>());
        listed->sceneIndices = {19};
        auto row = [&](int seed) {
            auto* r = GameObject::create("Row")->addComponent<DriftLevelStat>();
            r->levelSeed = seed;
            r->bestScoreT = GameObject::create("Score")->addComponent<Text>();
            r->bestTimeT = GameObject::create("Time")->addComponent<Text>();
            // A marker text that shows whether the row wrote to its time: it survives in the row
            // with a record and becomes dashes in the other.
            r->bestTimeT->text = "time";
            return r;
        };
        withRecord = row(20);
        shortRecord = row(22);
        removed = row(-1);
    }
    h.frames(2);
    EXPECT_EQ(menu->mainText->text, "$4,321");
    EXPECT_EQ(menu->text[0]->text, "10");
    EXPECT_EQ(menu->text[1]->text, "0") << "missing record";
    EXPECT_EQ(menu->text[2]->text, "30");
    EXPECT_EQ(listed->text[0]->text, "190");
    EXPECT_EQ(withRecord->bestScoreT->text, "777");
    EXPECT_EQ(withRecord->bestTimeT->text, "time") << "left as it is";
    // Scene 22 does have a stored score of 50 and a time of 0.5 s, but the row treats so small a
    // record as none and shows dashes for both.
    EXPECT_EQ(shortRecord->bestScoreT->text, "-");
    EXPECT_EQ(shortRecord->bestTimeT->text, "--:--:--");
    EXPECT_FALSE(removed) << "a row without a scene removes itself";
}

}  // namespace
