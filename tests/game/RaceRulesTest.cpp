/*
 * Checks the rules of a race from the countdown to the payout, then how race cards and race scenes
 * store the prize. The race fixture builds a small scene in code and loads it through the harness.
 * Tests then advance simulated time with frames() and seconds(), or set the race state by hand and
 * call the counting methods directly. Settings such as "Enemies" and "Difficulty" travel through
 * the harness's prefs and are written before the object that reads them starts. The scene's
 * objects find one another through shared instances such as CarSpawner::Instance, so the whole
 * scene has to be loaded before a test asks for the player.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/AudioSystem.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/ui/Widgets.h"
#include "game/events/CheckPoint.h"
#include "game/events/CheckPointArrow.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/FinishUI.h"
#include "game/events/Player.h"
#include "game/events/RaceUI.h"
#include "game/events/RacesController.h"
#include "game/events/RacingManager.h"
#include "game/events/SceneRace.h"
#include "game/events/StartTimer.h"
#include "game/events/TimerCounter.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/localization/Tr.h"
#include "scenes/Hub.h"
#include "scenes/RaceUi.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/CarFactory.h"

using namespace engine;

namespace {

// The build index has effects of its own: 2 becomes part of the record key "Record/ 2", and a race
// at index 1 spawns no opponents and runs no clock.
constexpr int kRaceScene = 2;
constexpr int kFirstRunScene = 1;

// Opponent template of enemy level `level`: a plain body with a Player, named after its level.
Prefab opponent(int level) {
    // The number after "Enemy" is read back by the difficulty test to learn which level was
    // picked, so the name format must stay. A kinematic body is not pushed by forces or gravity,
    // so a rival stays where a test puts it.
    return {"Enemy" + std::to_string(level), [](GameObject& g) {
                g.addComponent<Rigidbody>()->setKinematic(true);
                g.addComponent<BoxCollider>()->setSize({2, 1, 4});
                g.addComponent<Player>()->isPlayer = false;
            }};
}

// Extends the standard car with a Player by wrapping its build function. The original function is
// copied into `base` first, because a lambda that called car.build itself would recurse once the
// field is replaced. The Player is added after the base build, when the car's own components are
// already there.
Prefab playerCar() {
    Prefab car = vehicle::makeCarPrefab({});
    auto base = car.build;
    car.build = [base](GameObject& g) {
        base(g);
        g.addComponent<Player>()->isPlayer = true;
    };
    return car;
}

// A straight race scene: ground, the player's car at the origin facing +Z, `checkpoints` trigger boxes
// every 30 m with markers, ten opponent start points, the hub with the race HUD and the finish panel.
class RaceRulesTest : public ::testing::Test {
protected:
    // Registers the scenes that a finish can lead to as empty stubs, then loads the race scene at
    // once. It returns void because ASSERT_TRUE leaves the enclosing function with a plain return.
    // Prefs that the scene reads at start must be set before this call.
    void build(int checkpoints = 3, int buildIndex = kRaceScene) {
        h.addScene(0, "Launch", [](World&) {});
        h.addScene(8, "FreeMap", [](World&) {});
        h.addScene(9, "4_FreeShop", [](World&) {});
        h.addScene(buildIndex, "RaceScene", [this, checkpoints](World&) { buildScene(checkpoints); });
        ASSERT_TRUE(h->loadSceneNow(buildIndex));
    }
    void buildScene(int checkpoints) {
        auto* ground = GameObject::create("Ground");
        ground->addComponent<BoxCollider>()->setSize({400, 1, 400});
        // The box is 1 high and centred at -0.5, which puts the surface the cars drive on at y =
        // 0.
        ground->transform().setPosition({0, -0.5f, 0});
        auto* start = GameObject::create("PlayerStart");
        auto* spawner = GameObject::create("Spawner")->addComponent<CarSpawner>();
        spawner->car = {playerCar()};
        spawner->startPos = {&start->transform()};
        hub = scenes::addHub({.isRacing = true});
        cps = GameObject::create("CheckPointSystem")->addComponent<CheckPointSystem>();
        // Checkpoint i stands at z = 30 * (i + 1), so three of them are at 30, 60 and 90. The
        // place test relies on these distances. Each box is 20 wide and 2 deep, and is a trigger
        // so that the car passes through it.
        for (int i = 0; i < checkpoints; ++i) {
            auto* go = GameObject::create("CP" + std::to_string(i));
            go->transform().setPosition({0, 1, 30.f * static_cast<float>(i + 1)});
            auto* box = go->addComponent<BoxCollider>();
            box->setSize({20, 4, 2});
            box->setTrigger(true);
            auto* cp = go->addComponent<CheckPoint>();
            auto* marker = GameObject::create("Marker", &go->transform());
            marker->addComponent<MeshRenderer>();
            cp->visibleObject = marker;
            cp->curMat = curMat;
            cp->nextMat = nextMat;
            cps->checkPoint.emplace_back(cp);
        }
        race = scenes::addRaceHud(hub);
        // Ten start points are enough for the default field of 8, which needs seven besides the
        // player.
        for (int i = 0; i < 10; ++i) {
            auto* p = GameObject::create("Grid" + std::to_string(i));
            // The column comes from i % 5, but the row uses a float division, so the slots are
            // staggered instead of forming straight rows: slot 0 is at (-8, -8), slot 1 at (-4,
            // -9.2) and slot 5 at (-8, -14) in x and z. All lie behind the player's car at the
            // origin.
            p->transform().setPosition(
                {-8.f + 4.f * static_cast<float>(i % 5), 0.5f, -8.f - 6.f * (i / 5.f)});
            race->startPoint.push_back(&p->transform());
        }
        // Eleven templates, levels 0 to 10, because the hardest difficulty range ends at 11
        // exclusive and the level is used to choose from this list.
        for (int level = 0; level < 11; ++level) race->carsObject.push_back(opponent(level));
        finish = scenes::addFinishPanel(hub);
    }

    Player* me() const { return CarSpawner::Instance->playerCar->getComponent<Player>(); }
    // Checkpoint ids start at 1 while the list starts at 0, hence the id - 1 here and in marker().
    // Passing id 0 would wrap around to a huge index.
    Collider& cpCollider(int id) const {
        return *cps->checkPoint[static_cast<size_t>(id - 1)]->getComponent<Collider>();
    }
    GameObject& marker(int id) const { return *cps->checkPoint[static_cast<size_t>(id - 1)]->visibleObject; }
    // Moves both the body and the transform, so code that reads either one sees the new position
    // at once, without a physics step in between.
    static void place(Player* p, Vec3 at) {
        p->rb->setPosition(at);
        p->transform().setPosition(at);
    }
    // The race as the countdown leaves it, without waiting five seconds (nor the freeze in them).
    void startRace() {
        // The countdown routine is stopped first; left running, it would go on to freeze the world
        // and start the race a second time. The opponents already stand on the grid by now, and
        // StartGame does not add them again.
        race->stopAllRoutines();
        race->isStarted = true;
        race->StartGame();
    }

    // Declared first, so the harness is constructed before the other members and destroyed after
    // them. The raw pointers below belong to the loaded scene and are only set by buildScene().
    testing_support::Harness h;
    // The fixture keeps both materials so that a test can compare a marker's material by pointer
    // and tell the current checkpoint from the one after it.
    std::shared_ptr<Material> curMat = std::make_shared<Material>("Cur");
    std::shared_ptr<Material> nextMat = std::make_shared<Material>("Next");
    PauseUI* hub = nullptr;
    CheckPointSystem* cps = nullptr;
    RacingManager* race = nullptr;
    FinishUI* finish = nullptr;
};

// The stored number counts all racers including the player. With no key the field is 8, and 2 or 3
// are raised to 4, so a stored 2 gives three opponent cars and four distances.
TEST_F(RaceRulesTest, RaceSizeComesFromEnemiesWithDefaultAndMinimum) {
    struct Case {
        bool stored;
        int value;
        int expected;
    };
    // The case without a key comes first, so it cannot see a value stored by another case.
    for (const Case c :
         {Case{false, 0, 8}, Case{true, 2, 4}, Case{true, 3, 4}, Case{true, 4, 4}, Case{true, 6, 6}}) {
        h.restart();
        if (c.stored) h->prefs().setInt("Enemies", c.value);
        auto* rm = GameObject::create("Race")->addComponent<RacingManager>();
        for (int i = 0; i < 10; ++i) rm->startPoint.push_back(&GameObject::create("P")->transform());
        for (int level = 0; level < 11; ++level) rm->carsObject.push_back(opponent(level));
        // The start points and templates are filled in before the first frame, since the manager
        // reads its settings and may need them as soon as it starts.
        h.frames(1);
        EXPECT_EQ(rm->enemiesCount, c.expected) << "stored " << c.stored << " " << c.value;
        rm->StartGame();
        EXPECT_EQ(rm->cars.size(), static_cast<size_t>(c.expected - 1)) << "the player is the last racer";
        EXPECT_EQ(rm->carDistance.size(), static_cast<size_t>(c.expected));
        EXPECT_TRUE(h.logged("Enemies count: " + std::to_string(c.expected)));
    }
}

// The ranges include min and exclude max, so 3 to 5 means levels 3 and 4. A missing key gives the
// easiest range. In the last case the field holds 3 while the prefs hold 7, and the result is 3 to
// 5: a field other than zero wins over the stored value.
TEST_F(RaceRulesTest, DifficultyPicksTheEnemyLevelRange) {
    struct Case {
        int stored;  // -1: no "Difficulty" key
        int field;
        int min, max;
    };
    const Case cases[] = {{-1, 0, 0, 2}, {2, 0, 0, 2},  {3, 0, 3, 5},   {4, 0, 3, 5}, {5, 0, 6, 9},
                          {6, 0, 6, 9},  {7, 0, 8, 11}, {10, 0, 8, 11}, {7, 3, 3, 5}};
    for (const Case& c : cases) {
        h.restart();
        if (c.stored >= 0) h->prefs().setInt("Difficulty", c.stored);
        h->prefs().setInt("Enemies", 8);
        auto* rm = GameObject::create("Race")->addComponent<RacingManager>();
        rm->difficulty = c.field;
        for (int i = 0; i < 10; ++i) rm->startPoint.push_back(&GameObject::create("P")->transform());
        for (int level = 0; level < 11; ++level) rm->carsObject.push_back(opponent(level));
        h.frames(1);
        rm->StartGame();
        EXPECT_EQ(rm->minEnemyLevel, c.min) << "stored " << c.stored << " field " << c.field;
        EXPECT_EQ(rm->maxEnemyLevel, c.max) << "stored " << c.stored << " field " << c.field;
        for (const auto& car : rm->cars) {
            // Skips the five letters of "Enemy", so "Enemy10" gives 10. stoi stops at the first
            // character that is not a digit, so a suffix after the number does no harm.
            const int level = std::stoi(car->gameObject().name().substr(5));
            EXPECT_GE(level, c.min);
            EXPECT_LT(level, c.max);
        }
    }
}

// Follows the whole countdown in one run, so each wait adds to the ones before: the checks fall at
// about 0.5, 1.5, 2.5, 3.5 and 5.6 seconds. Inserting or changing a wait shifts all the later
// ones. The text goes on changing while the time scale is 0, which shows that the harness advances
// real time and not only scaled time.
TEST_F(RaceRulesTest, CountdownHoldsTheGridThenLetsItGoAndStartsTheClock) {
    build();
    h.frames(1);
    EXPECT_EQ(race->cars.size(), 7u) << "no \"Enemies\" key: 8 racers, on the grid from the first frame";
    h.seconds(0.5);
    auto* controller = CarSpawner::Instance->playerCar->getComponent<vehicle::CarController>();
    EXPECT_FALSE(controller->canControl);
    EXPECT_FALSE(race->isStarted);
    EXPECT_TRUE(race->delayObject->activeSelf());
    EXPECT_EQ(race->delayText->text, "5");
    EXPECT_EQ(Time::timeScale(), 1.f) << "the grid settles before the freeze";
    h.seconds(1.0);
    // The start timer wakes at 4: the world stands still and the hub is paused until 0.
    EXPECT_EQ(race->delayText->text, "3");
    EXPECT_EQ(Time::timeScale(), 0.f);
    EXPECT_TRUE(hub->isOnPause);
    h.seconds(1.0);
    EXPECT_EQ(race->delayText->text, "3");
    h.seconds(1.0);
    EXPECT_EQ(race->delayText->text, "2");
    // cars[j] and startPoint[j] belong together by index. The 0.6 leaves room for a body settling
    // on the ground, but not for one that has begun to drive.
    for (size_t j = 0; j < race->cars.size(); ++j)
        EXPECT_LT(glm::distance(race->cars[j]->transform().position(), race->startPoint[j]->position()), 0.6f)
            << "opponent " << j << " held at its start point";
    h.seconds(2.1);
    EXPECT_TRUE(race->isStarted);
    EXPECT_FALSE(hub->isOnPause);
    EXPECT_FALSE(race->delayObject->activeSelf());
    EXPECT_EQ(race->cars.size(), 7u) << "nobody spawned twice";
    EXPECT_TRUE(controller->canControl);
    EXPECT_TRUE(race->delayText->text.empty());
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    h.seconds(2.5);
    EXPECT_EQ(race->player.get(), me());
    EXPECT_GE(cps->timer, 2);
    EXPECT_NEAR(AudioListener::volume(), 0.7f, 0.051f) << "faded in after the mute at start";
    // Only the part from the slash on is compared, because the player's own place depends on how
    // the others moved since the start.
    EXPECT_EQ(race->placeText->text.substr(race->placeText->text.find('/')), "/8");
}

TEST_F(RaceRulesTest, FirstRunSceneCountdownSpawnsNoOpponentsAndNoClock) {
    build(3, kFirstRunScene);
    // Longer than the five-second countdown, so the race has certainly begun and a clock or a late
    // spawn would have had time to show.
    h.seconds(8.0);
    EXPECT_TRUE(race->isStarted);
    EXPECT_TRUE(race->cars.empty());
    EXPECT_EQ(cps->timer, 0);
    EXPECT_EQ(race->place, 1) << "the place is still counted";
}

// Calls onTriggerEnter directly, so the order of the checkpoints is exact and no driving is
// needed. Only the checkpoint right after curCheckPoint counts: from 0, id 3 is ignored and id 1
// accepted; from 1, both 3 and 1 are ignored.
TEST_F(RaceRulesTest, CheckpointsCountOnlyInOrderAndMoveTheMarkers) {
    build(4);
    h.frames(8);
    EXPECT_TRUE(marker(1).activeSelf());
    EXPECT_FALSE(marker(2).activeSelf()) << "the next marker waits for the first pass";
    Player* p = me();
    p->onTriggerEnter(cpCollider(3));
    EXPECT_EQ(p->curCheckPoint, 0) << "skipped checkpoint ignored";
    p->onTriggerEnter(cpCollider(1));
    EXPECT_EQ(p->curCheckPoint, 1);
    EXPECT_EQ(p->nextCheckPoint, 2);
    EXPECT_EQ(p->teleportPoint, cpCollider(1).transform().position());
    // After checkpoint 1 two markers show at once: the one to drive to carries curMat and the one
    // after it nextMat.
    EXPECT_FALSE(marker(1).activeSelf());
    EXPECT_TRUE(marker(2).activeSelf());
    EXPECT_EQ(marker(2).getComponent<MeshRenderer>()->sharedMaterial(), curMat);
    EXPECT_TRUE(marker(3).activeSelf());
    EXPECT_EQ(marker(3).getComponent<MeshRenderer>()->sharedMaterial(), nextMat);
    EXPECT_TRUE(h.logged("CP: CP1"));
    p->onTriggerEnter(cpCollider(3));
    p->onTriggerEnter(cpCollider(1));
    EXPECT_EQ(p->curCheckPoint, 1) << "skipped and repeated checkpoints ignored";
    p->onTriggerEnter(cpCollider(2));
    p->onTriggerEnter(cpCollider(3));
    EXPECT_EQ(p->curCheckPoint, 3);
    EXPECT_FALSE(race->isFinished);
    // The texts are refreshed by hand here. Three of four checkpoints give 75%, and the race is
    // not finished, since only the last one ends it.
    race->SetText();
    EXPECT_EQ(race->passedText->text, "75%");
    EXPECT_EQ(race->checkPointText->text, "Checkpoints 3/4");
}

TEST_F(RaceRulesTest, ArrowPointsAtTheNextCheckpointUntilTheFinish) {
    build(3);
    auto* go = GameObject::create("Arrow");
    auto* mr = go->addComponent<MeshRenderer>();
    go->addComponent<CheckPointArrow>();
    // The checkpoints run along +Z from the origin; move them so each one lies in another direction.
    const Vec3 at[] = {{30, 1, 0}, {0, 1, -40}, {-20, 1, 20}};
    for (int k = 0; k < 3; ++k) cps->checkPoint[static_cast<size_t>(k)]->transform().setPosition(at[k]);
    Player* p = me();
    for (int k = 0; k < 3; ++k) {
        h.frames(2);
        EXPECT_TRUE(mr->enabled());
        Vec3 f = go->transform().forward();
        f.y = 0;
        // Both directions are flattened to the ground plane, because the arrow floats above the
        // car and its tilt is of no interest. A dot product above 0.99 allows an error of about 8
        // degrees.
        const Vec3 want = glm::normalize(Vec3(at[k].x, 0, at[k].z) -
                                         Vec3(p->transform().position().x, 0, p->transform().position().z));
        EXPECT_GT(glm::dot(glm::normalize(f), want), 0.99f) << "towards checkpoint " << k + 1;
        EXPECT_GT(go->transform().position().y, p->transform().position().y + 1.5f) << "over the car";
        // Passing checkpoint k + 1 turns the arrow to the next target on the following frames. In
        // the last round this call finishes the race, which the checks after the loop depend on.
        p->onTriggerEnter(cpCollider(k + 1));
    }
    h.frames(2);
    EXPECT_TRUE(race->isFinished);
    EXPECT_FALSE(mr->enabled()) << "hidden after the finish";
}

// Here the physics does the work: at 25 m/s the car covers the 30 m to the trigger in a little
// over a second, so two seconds are enough. With a single checkpoint, the first pass is also the
// finish. First place divides the prize by 1, so all 700 is paid.
TEST_F(RaceRulesTest, DrivingThroughTheOnlyCheckpointFinishesAndPays) {
    h->prefs().setInt("FutureMoney", 700);
    build(1);
    h.frames(8);
    startRace();
    Player* p = me();
    p->rb->setVelocity({0, 0, 25});
    h.seconds(2.0);
    ASSERT_EQ(p->curCheckPoint, 1) << "the trigger reached the car's Player";
    EXPECT_TRUE(h.logged("Finish!!!!"));
    EXPECT_TRUE(race->isFinished);
    EXPECT_TRUE(hub->finishCont->isVisible());
    EXPECT_EQ(Time::timeScale(), 0.f);
    EXPECT_FALSE(race->timerText->gameObject().activeSelf());
    EXPECT_EQ(h->prefs().getInt("Money"), 700) << "first place keeps the whole prize";
}

// Sets positions and checkpoint counts by hand and counts the place without running a frame, so
// nothing moves in between. A rival is ahead if it has passed more checkpoints or, with equal
// counts, is closer to the next one; a tie does not cost the player a place.
TEST_F(RaceRulesTest, PlaceCountsOpponentsStrictlyAhead) {
    h->prefs().setInt("Enemies", 4);
    build(3);
    h.frames(8);
    startRace();
    ASSERT_EQ(race->cars.size(), 3u);
    Player* p = me();
    // All rivals are parked far back with no checkpoint passed, so only cars[0], which the cases
    // move, can affect the result.
    for (const auto& c : race->cars) place(c.get(), {50, 0, -100});
    struct Case {
        const char* what;
        int opponentCheckpoint;
        Vec3 opponentAt;
        int playerCheckpoint;
        Vec3 playerAt;
        int expected;
    };
    // In the second case both head for checkpoint 2 at z = 60: the rival at 55 has 5 m left and
    // the player at 40 has 20, so the player is second. In the third the rival is 80 m from its
    // next checkpoint and the player 1 m, yet the higher count decides. In the fourth the rival
    // has no next checkpoint left and must still rank ahead.
    const Case cases[] = {
        {"level with the player", 1, {3, 0.5f, 40}, 1, {-3, 0.5f, 40}, 1},
        {"closer to the next checkpoint", 1, {0, 0.5f, 55}, 1, {0, 0.5f, 40}, 2},
        {"one checkpoint ahead", 2, {0, 0.5f, 10}, 1, {0, 0.5f, 59}, 2},
        {"past the last checkpoint", 3, {0, 0.5f, -50}, 2, {0, 0.5f, 89}, 2},
        {"behind", 0, {0, 0.5f, 0}, 1, {0, 0.5f, 31}, 1},
    };
    for (const Case& c : cases) {
        Player* o = race->cars[0].get();
        o->curCheckPoint = c.opponentCheckpoint;
        o->nextCheckPoint = c.opponentCheckpoint + 1;
        place(o, c.opponentAt);
        p->curCheckPoint = c.playerCheckpoint;
        p->nextCheckPoint = c.playerCheckpoint + 1;
        place(p, c.playerAt);
        race->CountEnemiesPlace();
        race->CountPlayerPlace();
        EXPECT_EQ(race->place, c.expected) << c.what;
    }
    race->SetText();
    EXPECT_EQ(race->placeText->text, "1/4");
    EXPECT_TRUE(h.logged("Current place: 1"));
}

// The HUD puts spaces around the colon and the finish panel does not. 754 seconds are 12 * 60 +
// 34, both parts are padded to two digits, and a negative time shows as zero.
TEST_F(RaceRulesTest, ClockTexts) {
    struct Case {
        int seconds;
        const char* hud;
        const char* finish;
    };
    for (const Case c :
         {Case{754, "12 : 34", "12:34"}, Case{65, "01 : 05", "01:05"}, Case{600, "10 : 00", "10:00"},
          Case{9, "00 : 09", "00:09"}, Case{0, "00 : 00", "00:00"}, Case{-3, "00 : 00", "00:00"}}) {
        EXPECT_EQ(RacingManager::formatClock(c.seconds), c.hud);
        EXPECT_EQ(FinishUI::formatTime(c.seconds), c.finish);
    }
}

// The prize is divided by the place in whole numbers: 700 / 3 = 233, which brings Money from 50 to
// 283. The reward adds the same 233 again, giving 516, and the panel then shows the sum of both,
// 466.
TEST_F(RaceRulesTest, FinishPaysThePrizeByPlaceAndTheDoubleRewardOnce) {
    h->prefs().setInt("FutureMoney", 700);
    h->prefs().setInt("Money", 50);
    h->prefs().setInt("Difficulty", 5);
    build(3);
    h.frames(8);
    cps->timer = 65;
    // Two rivals crossed the line just before the player, since the last once-a-second count.
    race->place = 1;
    for (int k : {0, 1}) {
        Player* rival = race->cars[static_cast<size_t>(k)].get();
        rival->curCheckPoint = 3;
        rival->nextCheckPoint = 4;
        rival->finishTime = 63 + k;
    }
    me()->curCheckPoint = 3;
    me()->nextCheckPoint = 4;
    me()->finishTime = 65;
    // The checkpoint counts are set by hand beforehand, so this call sees the last checkpoint
    // passed and runs the finish. It must recount the place before paying; with the stale place 1
    // the player would get the full 700.
    cps->NextPoint(3);
    EXPECT_EQ(race->place, 3) << "the place is counted again at the line";
    EXPECT_EQ(h->prefs().getInt("FutureMoney"), 233);
    EXPECT_EQ(h->prefs().getInt("Money"), 283);
    EXPECT_EQ(finish->moneyText->text, "+$233");
    EXPECT_EQ(finish->placeText->text, "3");
    EXPECT_EQ(finish->racersText->text, "8");
    EXPECT_EQ(finish->difficultyText->text, "5");
    EXPECT_EQ(finish->timerText->text, "01:05") << "the measured time, no invented hundredths";
    // The table: the first three places and the one after them, each with what its place pays.
    struct Row {
        const char *place, *racer, *time, *prize;
    };
    // Opponents by their number (the first two placed finished first), the player as "You".
    const Row rows[] = {{"1", "Rival 1", "01:03", "$700"},
                        {"2", "Rival 2", "01:04", "$350"},
                        {"3", "You", "01:05", "$233"},
                        {"4", "Rival ", "racing", "$175"}};
    ASSERT_EQ(finish->results.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        const FinishUI::ResultRow& r = finish->results[k];
        EXPECT_TRUE(r.row->activeSelf());
        EXPECT_EQ(r.place->text, rows[k].place);
        // Compares only as many characters as the expected text has. For the fourth row that is
        // "Rival ", because which opponent comes next is not fixed while they are still racing.
        EXPECT_EQ(r.racer->text.substr(0, std::string(rows[k].racer).size()), rows[k].racer);
        EXPECT_EQ(r.time->text, rows[k].time);
        EXPECT_EQ(r.prize->text, rows[k].prize);
    }
    EXPECT_NE(finish->results[2].racer->color.b, finish->results[0].racer->color.b)
        << "the player's row stands out";
    EXPECT_TRUE(h.logged("Race result: place 3/8, time 65 s, best none, prize 233$"));
    EXPECT_FALSE(hub->doubleRewardCont->isVisible());
    // The time scale is 0 after the finish, so a delay measured in scaled time would never end and
    // the offer would not appear.
    h.seconds(1.1);
    EXPECT_TRUE(hub->doubleRewardCont->isVisible()) << "offered after a real second while time stands still";
    finish->RewardPlayer();  // the rewarded ad, watched at once, grants through the finish panel
    EXPECT_EQ(h->prefs().getInt("Money"), 516);
    EXPECT_EQ(finish->moneyText->text, "+$466");
    EXPECT_FALSE(hub->doubleRewardCont->isVisible());
}

// All rows but the last show the leading places, and the last one is for the player if placed
// lower: place 6 of 8 with four rows gives 1, 2, 3, 6. A player already among the first three
// leaves that row to fourth place. With fewer racers than rows the table is simply shorter.
TEST(FinishTableTest, ShowsTheFirstPlacesAndThePlayersOwn) {
    struct Case {
        int player, racers, rows;
        std::vector<int32_t> places;
    };
    const Case cases[] = {
        {1, 8, 4, {1, 2, 3, 4}}, {4, 8, 4, {1, 2, 3, 4}}, {6, 8, 4, {1, 2, 3, 6}},
        {8, 8, 4, {1, 2, 3, 8}}, {2, 3, 4, {1, 2, 3}},    {1, 1, 4, {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FinishUI::tablePlaces(c.player, c.racers, c.rows), c.places)
            << "place " << c.player << " of " << c.racers;
}

TEST_F(RaceRulesTest, FinishButtonsLeaveTheScene) {
    // Pairs each button's handler, as a member function pointer, with the scene it must lead to,
    // so one loop can serve all of them.
    struct Case {
        void (FinishUI::*action)();
        const char* scene;
    };
    for (const Case c : {Case{&FinishUI::Back, "4_FreeShop"}, Case{&FinishUI::BackToFreeMap, "FreeMap"},
                         Case{&FinishUI::BackToMenu, "Launch"}}) {
        h.restart();
        h.addScene(0, "Launch", [](World&) {});
        h.addScene(8, "FreeMap", [](World&) {});
        h.addScene(9, "4_FreeShop", [](World&) {});
        auto* f = GameObject::create("Finish")->addComponent<FinishUI>();
        h.frames(1);
        (f->*c.action)();
        // The scene change takes effect when a frame runs, so the active scene is only checked
        // after one.
        h.frames(1);
        EXPECT_EQ(h->activeSceneName(), c.scene);
    }
}

// Tests the two conditions one at a time: first a running race with no checkpoint passed, then a
// checkpoint passed but no running race. The car must stay put in both. Only with both met does R
// move it.
TEST_F(RaceRulesTest, RespawnKeyNeedsACheckpointAndARunningRace) {
    build(3);
    h.frames(8);
    Player* p = me();
    const Vec3 far{40, 0.5f, 10};
    place(p, far);
    race->isStarted = true;
    h.tap(Key::R);
    EXPECT_LT(glm::distance(p->transform().position(), far), 0.5f) << "R before the first checkpoint";
    p->onTriggerEnter(cpCollider(1));
    place(p, far);
    race->isStarted = false;
    h.tap(Key::R);
    EXPECT_LT(glm::distance(p->transform().position(), far), 0.5f) << "R during the countdown";
    race->isStarted = true;
    h.tap(Key::R);
    // The respawn need not hit the checkpoint's centre exactly; up to 2.1 m along x and z is
    // accepted. The car must also have lost its speed.
    const Vec3 d = p->transform().position() - cpCollider(1).transform().position();
    EXPECT_LE(std::abs(d.x), 2.1f);
    EXPECT_LE(std::abs(d.z), 2.1f);
    EXPECT_LT(d.y, 1.2f);
    EXPECT_LT(glm::length(p->rb->velocity()), 1.f);
}

// Unlike the R key, a border works before any checkpoint has been passed: teleportPoint still
// holds its initial value here, and the car has to end up near it.
TEST_F(RaceRulesTest, BorderTriggerRespawnsAndAMissingBodyIsLogged) {
    build(3);
    h.frames(8);
    Player* p = me();
    auto* border = GameObject::create("Border");
    border->setTag("Border");
    auto* box = border->addComponent<BoxCollider>();
    place(p, {30, 0.5f, 30});
    p->onTriggerEnter(*box);
    EXPECT_LT(glm::distance(p->transform().position(), p->teleportPoint), 3.f);

    // This Player has no Rigidbody beside it. The distance calculation has to report that with the
    // object's name and carry on.
    auto* bare = GameObject::create("Bare")->addComponent<Player>();
    h.frames(8);
    bare->CalculateDistance();
    EXPECT_TRUE(h.loggedError("ERROR I'M NULL HELP ME: Bare"));
}

TEST_F(RaceRulesTest, RecordsAreKeptPerBuildIndex) {
    // Stored for another build index beforehand, to show that the scene at index 2 neither reads
    // this record nor overwrites it. The space after the slash is part of the key.
    h->prefs().setInt("Record/ 3", 2);
    build(1, kRaceScene);
    auto* counter = GameObject::create("Timer")->addComponent<TimerCounter>();
    h.frames(8);
    EXPECT_EQ(counter->recordTime, 9999999) << "no record for this scene yet";
    h.seconds(3.05);
    EXPECT_EQ(counter->currentTime, 3);
    // A lower time is better. The 3 replaces the default 9999999, and the 5 tried afterwards
    // leaves it alone.
    counter->CheckForRecord();
    EXPECT_EQ(h->prefs().getInt("Record/ 2"), 3);
    counter->currentTime = 5;
    counter->CheckForRecord();
    EXPECT_EQ(h->prefs().getInt("Record/ 2"), 3) << "a slower time is no record";
    EXPECT_EQ(h->prefs().getInt("Record/ 3"), 2) << "other scenes keep theirs";
}

TEST_F(RaceRulesTest, StartTimerCountsDownInRealTimeAndUnpauses) {
    build(1);
    auto* go = GameObject::create("Countdown");
    auto* t = go->addComponent<StartTimer>();
    t->timerText = go->addComponent<Text>();
    h.frames(8);
    // Set by hand so that the last check proves the timer itself clears the pause. The waits add
    // up to about 1.5, 2.5 and 4.1 seconds, all with the world frozen, so the timer has to count
    // real time.
    hub->isOnPause = true;
    EXPECT_EQ(t->timerText->text, "3");
    EXPECT_EQ(Time::timeScale(), 0.f);
    h.seconds(1.5);
    EXPECT_EQ(t->timerText->text, "3");
    h.seconds(1.0);
    EXPECT_EQ(t->timerText->text, "2");
    h.seconds(1.6);
    EXPECT_TRUE(t->isFinished);
    EXPECT_EQ(Time::timeScale(), 1.f);
    EXPECT_FALSE(hub->isOnPause);
    EXPECT_FALSE(go->activeSelf());
}

// Builds the menu side of a race: a hub and two race cards, the first with difficulty 3 and 6
// racers, the second with 7 and 8. No race scene is loaded, only empty stubs are registered under
// the names the start buttons ask for.
class RaceCardTest : public ::testing::Test {
protected:
    void build(int incomeCF = 1) {
        h.addScene(20, "Racing_1", [](World&) {});
        h.addScene(21, "Drift2", [](World&) {});
        h.addScene(22, "Destruction0", [](World&) {});
        World::BuildScope scope(h.world());
        hub = scenes::addHub({});
        controller = scenes::addRaceSelection(hub, {{3, 6}, {7, 8}}, incomeCF);
    }
    testing_support::Harness h;
    PauseUI* hub = nullptr;
    RacesController* controller = nullptr;
};

// The prize is difficulty * 100 + enemies * 25 + 100 when the income factor is 1. Card 0 gives 300
// + 150 + 100 = 550 and card 1 gives 700 + 200 + 100 = 1000. A negative index such as -4 falls
// back to card 0.
TEST_F(RaceCardTest, SelectingARaceStoresItsSettingsAndPrize) {
    build();
    h.frames(2);
    struct Case {
        int index, stored, difficulty, enemies, prize;
    };
    for (const Case c : {Case{0, 0, 3, 6, 550}, Case{1, 1, 7, 8, 1000}, Case{-4, 0, 3, 6, 550}}) {
        controller->StartRace(c.index);
        EXPECT_EQ(controller->scene, c.stored);
        EXPECT_EQ(h->prefs().getInt("Difficulty"), c.difficulty);
        EXPECT_EQ(h->prefs().getInt("Enemies"), c.enemies);
        EXPECT_EQ(h->prefs().getInt("FutureMoney"), c.prize);
        EXPECT_EQ(RaceUI::Instance->difficultyText->text, std::to_string(c.difficulty));
        EXPECT_EQ(RaceUI::Instance->enemiesCountText->text, std::to_string(c.enemies));
        EXPECT_EQ(RaceUI::Instance->totalMoneyText->text, TavixTranslation::money(c.prize));
    }
    EXPECT_TRUE(hub->raceCont->isVisible());
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.1f);
}

// A race scene keeps the prize a race card left waiting for it, and prices itself otherwise: also over
// the last event's prize, which that event has already paid (a drift lot's total is no race's prize).
TEST(SceneRaceTest, KeepsACardsWaitingPrizeAndPricesItselfOtherwise) {
    struct Case {
        const char* name;
        bool always;
        int32_t stored;  // "FutureMoney" before the scene, -1: absent
        bool paid;
        int32_t prize;
    };
    // The price the scene sets for itself from difficulty 2 and 5 enemies: 200 + 125 + 100 = 425.
    constexpr int32_t kOwn = 2 * 100 + 5 * 25 + 100;
    for (const Case c :
         {Case{"nothing stored", false, -1, false, kOwn}, Case{"a card's prize", false, 550, false, 550},
          Case{"the last drift lot's total", false, 755, true, kOwn},
          Case{"the last race's paid prize", false, 90, true, kOwn},
          Case{"the free race over a card's prize", true, 550, false, kOwn}}) {
        SCOPED_TRACE(c.name);
        testing_support::Harness h;
        // A value of -1 writes nothing at all. Otherwise the same number is stored either as paid
        // or as still waiting, and that mark alone decides whether the scene keeps it, unless
        // `always` is set.
        if (c.stored >= 0) {
            if (c.paid)
                saved::setPaidPrize(c.stored);
            else
                saved::setWaitingPrize(c.stored);
        }
        {
            World::BuildScope scope(h.world());
            auto* race = GameObject::create("SceneRace")->addComponent<SceneRace>();
            race->difficulty = 2;
            race->enemiesCount = 5;
            race->always = c.always;
        }
        h.frames(1);
        EXPECT_EQ(saved::FutureMoney.get(), c.prize);
        // Even where the earlier prize was marked as paid, the new one must not be, or the double
        // reward could be collected before the race is won.
        EXPECT_EQ(saved::payPrizeAgain(), 0) << "a prize to be won is not doubled";
    }
}

// The factor multiplies only the part from difficulty and enemies, 300 + 150 = 450, and not the
// fixed 100, so a factor of 3 gives 1450.
TEST_F(RaceCardTest, IncomeFactorScalesThePrize) {
    build(3);
    h.frames(8);
    controller->StartRace(0);
    EXPECT_EQ(h->prefs().getInt("FutureMoney"), 3 * 450 + 100);
}

// An index past the last card is refused, unlike a negative one. The missing "FutureMoney" key
// shows that the method gives up before it stores a prize.
TEST_F(RaceCardTest, UnknownRaceIsLoggedAndStoresNothing) {
    build();
    h.frames(8);
    controller->StartRace(5);
    EXPECT_TRUE(h.loggedError("races 5 null"));
    EXPECT_TRUE(h.loggedError("i more that lenght"));
    EXPECT_FALSE(h->prefs().hasKey("FutureMoney"));
}

TEST_F(RaceCardTest, StartButtonsLoadTheirScenes) {
    build();
    h.frames(8);
    // Choosing the card comes first: it fixes the scene index that the start button then turns
    // into "Racing_1".
    controller->StartRace(1);
    RaceUI::Instance->StartRace();
    h.frames(8);
    EXPECT_EQ(h->activeSceneName(), "Racing_1");
    EXPECT_EQ(h->prefs().getInt("DayNight"), 1);

    // The restarted harness gets its scenes registered again before the drift and destruction
    // buttons are tried.
    h.restart();
    h.addScene(21, "Drift2", [](World&) {});
    h.addScene(22, "Destruction0", [](World&) {});
    auto* c = GameObject::create("Races")->addComponent<RacesController>();
    h.frames(1);
    c->StartDrift(2);
    h.frames(1);
    EXPECT_EQ(h->activeSceneName(), "Drift2");
    // The load took the old controller with its scene; a new scene brings its own.
    c = GameObject::create("Races")->addComponent<RacesController>();
    c->StartDestruction(0);
    h.frames(1);
    EXPECT_EQ(h->activeSceneName(), "Destruction0");
}

}  // namespace
