/*
 * Follows the police side of the game from its parts to the whole city: the flashing light bar,
 * the saved side that dresses the player's car, the chase a collision starts, the lane routes it
 * uses, and the robbers who flee. The side is stored as "IsPolice" and read when a scene starts,
 * so tests write it before loading. Chases are driven by real cars on simulated ground, except
 * where an exact distance matters; there plain objects without a car stand in. Those tests step
 * one physics step per frame, so that "at the next step" can be checked with a single frame.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "city/CityGenerator.h"
#include "city/CityMaker.h"
#include "engine/components/AudioSource.h"
#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/flow/BotsManager.h"
#include "game/flow/CarSpawner.h"
#include "game/missions/CityRoutes.h"
#include "game/missions/PoliceChoser.h"
#include "game/missions/PoliceController.h"
#include "game/missions/PoliceDetecter.h"
#include "game/missions/PoliceSwitcher.h"
#include "game/missions/RobberBot.h"
#include "game/world/DayNightController.h"
#include "scenes/CarCatalog.h"
#include "scenes/PoliceCars.h"
#include "scenes/Scenes.h"
#include "tests/support/Ground.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/CarFactory.h"
#include "vehicle/PursuitDriver.h"

using namespace engine;

namespace {

constexpr float kDt = 1.f / 120.f;  // one physics step per frame
// Loops bounded by a multiple of kFps last that many seconds only if each frame is stepped with
// kDt.
constexpr int kFps = 120;           // frames per simulated second

struct Bar {
    float redRange, redIntensity, blueRange, blueIntensity;
};
// Reads the lamps afresh on each call and returns plain numbers, so a result kept by the caller
// does not change when the bar moves on. Both lamp objects must carry a Light.
Bar barOf(const PoliceDetecter& d) {
    const Light* r = d.lightRed->getComponent<Light>();
    const Light* b = d.lightBlue->getComponent<Light>();
    return {r->range, r->intensity, b->range, b->intensity};
}

TEST(PoliceLightBarTest, DarkUntilStartedThenBlueAndRedEverySevenTenthsFrozenByAPause) {
    testing_support::Harness h;
    GameObject* car = nullptr;
    PoliceDetecter* bar = nullptr;
    {
        World::BuildScope scope(h.world());
        car = GameObject::create("Car");
        bar = scenes::addLightBar(*car, true);
    }
    // The objects are built inside the scope above, which closes before this first frame, so the
    // bar is complete when it starts running.
    h.frames(1, kDt);
    EXPECT_EQ(bar->phase(), 0);
    const Bar dark = barOf(*bar);
    EXPECT_EQ(dark.redIntensity + dark.blueIntensity + dark.redRange + dark.blueRange, 0.f);
    bar->NewLightning();
    // Sampled in the middle of each 0.7 s phase.
    struct Step {
        double after;
        Bar expect;
    };
    // The samples fall at 0.35, 1.05, 1.75 and 2.45 s, each 0.35 s or 42 frames from the nearest
    // change, so rounding in the step count cannot move one into the neighbouring phase. The
    // fields are red range, red intensity, blue range, blue intensity: the first row is the blue
    // phase.
    const Step steps[] = {{0.35, {0.1f, 0.7f, 5.f, 4.f}},
                          {0.7, {7.f, 1.8f, 0.1f, 0.7f}},
                          {0.7, {0.1f, 0.7f, 5.f, 4.f}},
                          {0.7, {7.f, 1.8f, 0.1f, 0.7f}}};
    for (const Step& s : steps) {
        h.seconds(s.after, kDt);
        const Bar got = barOf(*bar);
        EXPECT_FLOAT_EQ(got.redRange, s.expect.redRange);
        EXPECT_FLOAT_EQ(got.redIntensity, s.expect.redIntensity);
        EXPECT_FLOAT_EQ(got.blueRange, s.expect.blueRange);
        EXPECT_FLOAT_EQ(got.blueIntensity, s.expect.blueIntensity);
    }
    Time::setTimeScale(0.f);
    const int frozen = bar->phase();
    // Five seconds would cover seven phases if the bar still ran.
    h.seconds(5.0, kDt);
    EXPECT_EQ(bar->phase(), frozen) << "a paused game freezes the bar";
    Time::setTimeScale(1.f);
    bar->StopLightning();
    // Runs on for almost three phases after the stop, to show that no pending change lights the
    // bar again.
    h.seconds(2.0, kDt);
    EXPECT_FALSE(bar->flashing());
    EXPECT_EQ(barOf(*bar).blueIntensity, 0.f);
}

// The player's car dressed for the saved side, in the build's first scene (0) or in the city (8).
class PoliceSwitcherTest : public ::testing::Test {
protected:
    // Loads a scene holding only the dressed player's car. The pref has to be written before the
    // load because the switcher reads it when it starts; an empty `isPolice` writes nothing. The
    // scene number matters too, since the siren behaves differently in scene 0.
    void start(std::optional<int32_t> isPolice, int scene = 8) {
        if (isPolice) h->prefs().setInt("IsPolice", *isPolice);
        // The builder runs during loadSceneNow and fills in `car`, so `car` may be used only after
        // the load has succeeded.
        h.addScene(scene, "Scene" + std::to_string(scene), [this](World& w) {
            car = w.instantiate(vehicle::makeCarPrefab({}), Vec3(0, 0.05f, 0), Quat(1, 0, 0, 0));
            scenes::addPlayerCarKit(*car, {});
        });
        ASSERT_TRUE(h->loadSceneNow(scene));
        h.frames(1);
        // `true` finds the switcher even on an inactive object.
        switcher = car->getComponentInChildren<PoliceSwitcher>(true);
        ASSERT_NE(switcher, nullptr);
    }
    // A missing audio source counts as a silent siren.
    bool sirenOn() const { return switcher->src && switcher->src->isPlaying(); }
    testing_support::Harness h;
    GameObject* car = nullptr;
    PoliceSwitcher* switcher = nullptr;
};

TEST_F(PoliceSwitcherTest, OnlyAStoredOneDressesThePolice) {
    // The empty case comes first, while no earlier pass has stored a value. The others show that
    // the test is for exactly 1 and not for non-zero: 2 and -1 give a robber.
    const std::optional<int32_t> values[] = {std::nullopt, 0, 1, 2, -1, std::numeric_limits<int32_t>::min()};
    for (const auto& v : values) {
        SCOPED_TRACE(v ? std::to_string(*v) : "absent");
        h.restart();
        start(v);
        const bool police = v && *v == 1;
        EXPECT_EQ(switcher->lights->gameObject().activeSelf(), police);
        EXPECT_EQ(switcher->lights->flashing(), police);
        EXPECT_EQ(sirenOn(), police);
        EXPECT_TRUE(h.logged(police ? "POLICE!" : "NOT POLICE!"));
        EXPECT_TRUE(switcher->isChosen);
    }
}

// The cooldown is timed from the first press: the second press follows at once and is ignored, the
// third comes 1.1 s later and counts. The time scale is 0 during that wait, so a cooldown measured
// in game time would never run out and the third press would fail.
TEST_F(PoliceSwitcherTest, GTogglesTheSirenOncePerRealSecondEvenWhilePaused) {
    start(1);
    ASSERT_TRUE(sirenOn());
    h.tap(Key::G);
    EXPECT_FALSE(sirenOn()) << "the first toggle stops the siren that started with the scene";
    h.tap(Key::G);
    EXPECT_FALSE(sirenOn()) << "a second press within the second does nothing";
    Time::setTimeScale(0.f);
    h.seconds(1.1);
    h.tap(Key::G);
    EXPECT_TRUE(sirenOn()) << "the cooldown runs in real time";
    EXPECT_TRUE(switcher->lights->flashing()) << "the toggle leaves the bar alone";
}

// The presses are 1.1 s apart, so the second is not swallowed by the cooldown; it is the side that
// keeps the siren quiet.
TEST_F(PoliceSwitcherTest, GInARobberGameDoesNothing) {
    start(0);
    h.tap(Key::G);
    h.seconds(1.1);
    h.tap(Key::G);
    EXPECT_FALSE(sirenOn());
    // This is the switcher's own flag and not the state of the audio source: it is true here
    // although nothing sounds.
    EXPECT_TRUE(switcher->isPlaying);
}

TEST_F(PoliceSwitcherTest, InTheFirstSceneTheSirenWaitsButTheBarFlashes) {
    start(1, 0);
    EXPECT_FALSE(sirenOn());
    EXPECT_TRUE(switcher->lights->gameObject().activeSelf());
    EXPECT_TRUE(switcher->lights->flashing());
    h.tap(Key::G);
    // The siren's switch counts as on from the start even though no sound plays here, so the first
    // press uses up the switch-off and only the second, after the cooldown, makes a sound.
    EXPECT_FALSE(sirenOn()) << "the first toggle stops nothing";
    h.seconds(1.1);
    h.tap(Key::G);
    EXPECT_TRUE(sirenOn());
}

TEST(PoliceChoserTest, SavesTheSideAndSetsTheSun) {
    testing_support::Harness h;
    // A stored value that is neither side, to show that the chooser compares with 1 when it reads
    // the pref.
    h->prefs().setInt("IsPolice", 7);
    PoliceChoser* choser = nullptr;
    Light* sun = nullptr;
    {
        World::BuildScope scope(h.world());
        sun = GameObject::create("Sun")->addComponent<Light>();
        choser = GameObject::create("Choser")->addComponent<PoliceChoser>();
        choser->directionalLight = sun;
    }
    h.frames(1);
    EXPECT_FALSE(choser->isPolice) << "7 is not 1";
    // The pref and the sun are both updated within the call, so no frame is needed before the
    // checks.
    choser->ChoseSide(true);
    EXPECT_EQ(h->prefs().getInt("IsPolice"), 1);
    EXPECT_EQ(sun->intensity, 0.5f);
    choser->ChoseSide(false);
    EXPECT_EQ(h->prefs().getInt("IsPolice"), 0);
    EXPECT_EQ(sun->intensity, 1.f);
}

// A city police car on open ground and a car that drives into it.
class PoliceChaseTest : public ::testing::Test {
protected:
    // Puts the police car at the origin facing +Z and an ordinary car 20 m behind it, facing the
    // same way, so that full throttle alone is enough for a hit.
    void SetUp() override {
        World::BuildScope scope(h.world());
        testing_support::addFlatGround();
        auto* group = GameObject::create("BotsPolice");
        auto* spot = GameObject::create("Spot");
        spot->transform().setPosition({0, 0.05f, 0});
        police = scenes::addPoliceCars(group, {&spot->transform()}, nullptr).front();
        // The chase needs a live car, whatever state addPoliceCars leaves it in.
        police->setActive(true);
        other = h->instantiate(vehicle::makeCarPrefab({}), Vec3(0, 0.05f, -20), Quat(1, 0, 0, 0));
    }
    PoliceController* controller() const { return police->getComponent<PoliceController>(); }
    PoliceDetecter* bar() const { return police->getComponentInChildren<PoliceDetecter>(); }
    bool siren() const { return police->getComponent<AudioSource>()->isPlaying(); }
    // The other car drives into the police car's tail, then lets go.
    void ram() {
        auto* c = other->getComponent<vehicle::CarController>();
        // With external input the car takes the pedal values written here instead of the player's
        // keys.
        c->externalInput = true;
        c->throttleInput = 1.f;
        c->brakeInput = 0.f;
        // Stops at the first frame with a target, or after 10 s (1200 frames) without one. Nothing
        // is reported on a timeout, so callers check hasTarget themselves.
        for (int i = 0; i < 10 * kFps && !controller()->hasTarget; ++i) h.frames(1, kDt);
        c->throttleInput = 0.f;
        c->brakeInput = 1.f;
    }
    // Both cars back at the start: the police car at the origin facing +Z, the other 20 m behind it.
    void lineUp() {
        for (auto [car, z] : {std::pair{police, 0.f}, std::pair{other, -20.f}}) {
            car->transform().setPositionAndRotation({0, 0.05f, z}, Quat(1, 0, 0, 0));
            // The speeds are cleared so that neither car carries the last chase into the next ram.
            car->getComponent<Rigidbody>()->setVelocity(Vec3(0));
            car->getComponent<Rigidbody>()->setAngularVelocity(Vec3(0));
        }
    }
    // The offset is in world axes, measured from where the police car is now and not from the
    // start.
    void teleportOther(Vec3 offset) {
        other->transform().setPositionAndRotation(police->transform().position() + offset, Quat(1, 0, 0, 0));
        other->getComponent<Rigidbody>()->setVelocity(Vec3(0));
    }
    float gap() const { return glm::distance(police->transform().position(), other->transform().position()); }
    testing_support::Harness h;
    GameObject* police = nullptr;
    GameObject* other = nullptr;
};

TEST_F(PoliceChaseTest, IdleUntilACarHitsItThenChasesAndGivesUpBeyond150) {
    // One second without contact, with the other car standing 20 m away: being near is not enough
    // to start a chase.
    h.frames(kFps, kDt);
    EXPECT_FALSE(controller()->hasTarget);
    EXPECT_FALSE(controller()->control->enabled());
    EXPECT_FALSE(bar()->flashing());
    EXPECT_FALSE(siren());

    ram();
    ASSERT_TRUE(controller()->hasTarget);
    EXPECT_EQ(controller()->targetObject.get(), other);
    EXPECT_TRUE(controller()->control->enabled());
    // The controller has two references to the chased car, the object and, in its driving
    // component, the rigidbody; both must name the same car.
    EXPECT_EQ(controller()->control->target.get(), other->getComponent<Rigidbody>());
    EXPECT_TRUE(bar()->flashing());
    EXPECT_TRUE(siren());

    // The car gets away 60 m to the side: the police car comes after it.
    teleportOther({60, 0, 0});
    const float before = gap();
    h.frames(4 * kFps, kDt);
    // The gap starts at 60 m, so it has to fall below 40 m within the 4 s.
    EXPECT_LT(gap(), before - 20.f) << "it drives at the car";
    EXPECT_TRUE(controller()->hasTarget);

    // Outrun: more than 150 m away, it goes idle at the next physics step.
    teleportOther({0, 0, 151});
    h.frames(1, kDt);
    EXPECT_FALSE(controller()->hasTarget);
    EXPECT_EQ(controller()->targetObject.get(), nullptr);
    EXPECT_FALSE(controller()->control->enabled());
    EXPECT_FALSE(bar()->flashing());
    EXPECT_EQ(barOf(*bar()).blueIntensity, 0.f);
    EXPECT_FALSE(siren());
    // Giving up also hands back the car's input; otherwise the last pursuit commands would stay in
    // force.
    EXPECT_FALSE(police->getComponent<vehicle::CarController>()->externalInput);

    // A new collision starts a new chase.
    lineUp();
    h.frames(kFps, kDt);
    ram();
    EXPECT_TRUE(controller()->hasTarget);
}

TEST_F(PoliceChaseTest, AWallDoesNotStartAChase) {
    {
        World::BuildScope scope(h.world());
        auto* wall = GameObject::create("Wall");
        // The wall is 1 m thick and centred at z = 4, so its near face is at 3.5, straight ahead
        // of the police car.
        wall->transform().setPosition({0, 1, 4});
        wall->addComponent<BoxCollider>()->setSize({10, 2, 1});
    }
    h.frames(10, kDt);
    auto* driver = police->getComponent<vehicle::CarController>();
    // The other car is left undriven 20 m behind, so the wall is the only thing the police car is
    // driven at.
    driver->externalInput = true;  // roll the idle car into the wall
    driver->throttleInput = 1.f;
    h.frames(3 * kFps, kDt);
    EXPECT_FALSE(controller()->hasTarget);
}

// The boundary on plain objects, where the distance is exact: 150 keeps the chase, beyond ends it.
TEST(PoliceGiveUpTest, AtExactly150ItKeepsChasing) {
    testing_support::Harness h;
    PoliceController* pc = nullptr;
    GameObject* target = nullptr;
    {
        World::BuildScope scope(h.world());
        pc = GameObject::create("Police")->addComponent<PoliceController>();
        target = GameObject::create("Target");
        auto* rb = target->addComponent<Rigidbody>();
        // A kinematic body is not moved by gravity or contacts, so the target stays exactly where
        // it is put and the distance is exact.
        rb->setKinematic(true);
    }
    h.frames(1, kDt);
    // Done by hand here in place of a collision: first the object to chase, then SwitchOnLights
    // with its body to begin.
    pc->targetObject = target;
    pc->SwitchOnLights(target->getComponent<Rigidbody>());
    target->transform().setPosition({150, 0, 0});
    // Several steps at exactly 150, so that a chase ended by "150 or more" would be caught.
    h.frames(5, kDt);
    EXPECT_TRUE(pc->hasTarget);
    target->transform().setPosition({150.5f, 0, 0});
    h.frames(1, kDt);
    EXPECT_FALSE(pc->hasTarget);
}

TEST(PoliceGiveUpTest, AlwaysRunningPoliceNeverGivesUpAndADestroyedTargetEndsTheChase) {
    testing_support::Harness h;
    PoliceController *always = nullptr, *plain = nullptr;
    GameObject* target = nullptr;
    {
        World::BuildScope scope(h.world());
        target = GameObject::create("Target");
        target->addComponent<Rigidbody>()->setKinematic(true);
        always = GameObject::create("Always")->addComponent<PoliceController>();
        // With this flag and a target set before the first frame, the chase begins by itself;
        // `plain` needs the SwitchOnLights call below.
        always->alwayRunPlayer = true;
        always->targetObject = target;
        plain = GameObject::create("Plain")->addComponent<PoliceController>();
    }
    h.frames(1, kDt);
    EXPECT_TRUE(always->hasTarget);
    plain->targetObject = target;
    plain->SwitchOnLights(target->getComponent<Rigidbody>());
    target->transform().setPosition({5000, 0, 0});
    h.frames(5, kDt);
    EXPECT_TRUE(always->hasTarget);
    EXPECT_FALSE(plain->hasTarget);
    // Giving up has cleared the target, so it must be set again before a second chase.
    plain->targetObject = target;
    plain->SwitchOnLights(target->getComponent<Rigidbody>());
    // Back at the origin before any frame runs, so the distance cannot be what ends the chase:
    // only the destroyed target is left as the reason.
    target->transform().setPosition({0, 0, 0});
    h->destroy(target);
    h.frames(2, kDt);
    EXPECT_FALSE(plain->hasTarget) << "nothing left to chase: ready for the next collision";
}

TEST(CityRoutesTest, RoutesRunFromStartToGoalAlongConnectedLanesOneWay) {
    city::CityParams params;
    // A fixed seed gives the same city on each run, and with it the same lanes picked by index
    // below.
    params.seed = 2027;
    const city::CityLayout layout = city::generateCity(params);
    const city::LaneGraph& graph = layout.laneGraph;
    // The router shares ownership of its graph, so it gets a copy, while `lanes` below refers to
    // the layout's own.
    CityRoutes roads(std::make_shared<city::LaneGraph>(graph));
    const auto& lanes = graph.lanes();
    // The largest index taken from the end below is 20, so at least 21 lanes are needed to keep it
    // from going below zero.
    ASSERT_GT(lanes.size(), 20u);
    float longest = 0.f;
    for (const auto& l : lanes) longest = std::max(longest, l.length);
    const auto length = [](const std::vector<Vec3>& r) {
        float sum = 0.f;
        for (size_t i = 0; i + 1 < r.size(); ++i) sum += glm::distance(r[i], r[i + 1]);
        return sum;
    };
    for (size_t k = 0; k < 5; ++k) {
        // Both points are moved off their lanes, this one by 1.4 m, so the route has to find the
        // lane nearby and not rely on an exact match.
        const Vec3 from = lanes[k * 3].start + Vec3(1, 0, 1);
        const Vec3 to = lanes[lanes.size() - 1 - k * 5].end + Vec3(-1, 0, 2);
        SCOPED_TRACE(k);
        const auto r = roads.route(from, to);
        ASSERT_GE(r.size(), 3u);
        EXPECT_LT(glm::distance(r.front(), from), 5.f);
        // The last point is the goal itself, not the nearest place on a lane.
        EXPECT_EQ(r.back(), to);
        // No stretch may be longer than the longest lane, plus 1 m of slack. A jump between lanes
        // that do not connect would tend to show up as a longer gap.
        for (size_t i = 0; i + 1 < r.size(); ++i) EXPECT_LE(glm::distance(r[i], r[i + 1]), longest + 1.f);
        // The route may not come out shorter than the straight line; 1e-3 allows for rounding.
        EXPECT_GE(length(r) + 1e-3f, glm::distance(from, to));
    }
    // One way: a point ahead on the same lane is straight on; one behind means going round the block.
    const city::Lane* lane = nullptr;
    // More than 40 m long, so the marks at 10 m and 30 m both lie well inside the lane.
    for (const auto& l : lanes)
        if (l.length > 40.f) {
            lane = &l;
            break;
        }
    ASSERT_NE(lane, nullptr);
    const Vec3 behind = lane->start + lane->direction * 10.f, ahead = lane->start + lane->direction * 30.f;
    EXPECT_NEAR(length(roads.route(behind, ahead)), 20.f, 0.5f);
    // The same two points in reverse: the way back must be over three times the 20 m, because the
    // route has to leave the lane and come round to its start again.
    EXPECT_GT(length(roads.route(ahead, behind)), 60.f);
    // Without a graph the result is empty, not a straight line from start to goal.
    EXPECT_TRUE(CityRoutes(nullptr).route({0, 0, 0}, {10, 0, 0}).empty());
}

// The city by day, past its first-run screens, for a player on the given side (1 police).
bool loadCity(testing_support::Harness& h, int isPolice) {
    scenes::registerScenes(h->sceneList());
    // The prefs go in before the load because the scene chooses its bot groups, and the look of
    // the player's car, from them while it starts.
    h->prefs().setInt("FirstCome", 1);
    h->prefs().setInt("IsPolice", isPolice);
    h->prefs().setInt("DayNight", 1);
    return h->loadSceneNow("FreeMap");
}

// The city's bot groups: police cars for a robber (three out by day), robbers' cars for the police.
TEST(PoliceCityTest, TheBotGroupsHoldTheOtherSide) {
    for (int isPolice : {0, 1}) {
        SCOPED_TRACE(isPolice);
        testing_support::Harness h;
        ASSERT_TRUE(loadCity(h, isPolice));
        h.frames(3);
        GameObject* police = h->find("BotsPolice");
        GameObject* robbers = h->find("BotsRobbers");
        auto* controller = DayNightController::Instance.get();
        ASSERT_NE(controller, nullptr);
        // Six cars are listed for either side, three of them out, even when the player is police
        // and no "BotsPolice" group is found. The list alone therefore does not tell which side is
        // being played.
        EXPECT_EQ(controller->policeCars.size(), 6u);
        int out = 0;
        // An entry can be null, so it is tested before its active flag is read.
        for (auto& car : controller->policeCars) out += car && car->activeSelf() ? 1 : 0;
        EXPECT_EQ(out, 3) << "by day";
        EXPECT_EQ(police != nullptr, isPolice != 1);
        EXPECT_EQ(robbers != nullptr, isPolice == 1);
        if (robbers) {
            EXPECT_GE(robbers->getComponentsInChildren<RobberBot>().size(), 4u);
        }
        GameObject* player = h->find("PoliceKit");
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->getComponent<PoliceSwitcher>()->lights->gameObject().activeSelf(), isPolice == 1);
    }
}

// The parked bots stand at the kerb: no part of a parked police or robber car is on a street's
// carriageway (where the traffic's lanes run) or in a crossing, and the police cars out by day rest
// there without rolling off.
TEST(PoliceCityTest, ParkedBotsStandAtTheKerbOffTheTrafficLanes) {
    for (int isPolice : {0, 1}) {
        SCOPED_TRACE(isPolice);
        testing_support::Harness h;
        ASSERT_TRUE(loadCity(h, isPolice));
        h.frames(3, kDt);
        GameObject* cityRoot = h->find("City-Maker");
        ASSERT_NE(cityRoot, nullptr);
        const city::CityLayout& layout = cityRoot->getComponent<city::CityMaker>()->layout();
        std::vector<GameObject*> parked;
        if (isPolice != 1)
            for (auto& car : DayNightController::Instance->policeCars) parked.push_back(car.get());
        else
            for (RobberBot* bot : h->find("BotsRobbers")->getComponentsInChildren<RobberBot>())
                parked.push_back(&bot->gameObject());
        // Keeps the loops below from passing on an empty list; the police list has six cars, the
        // robbers at least four.
        ASSERT_GE(parked.size(), 4u);
        std::vector<Vec3> before;
        for (GameObject* car : parked) {
            ASSERT_NE(car, nullptr);
            const Transform* body = car->transform().find("Body");
            ASSERT_NE(body, nullptr);
            const auto bounds = body->gameObject().getComponent<MeshRenderer>()->mesh->bounds();
            // The body's outline on the ground, edges and inside.
            for (int i = 0; i <= 4; ++i)
                for (int k = 0; k <= 8; ++k) {
                    // Takes 5 by 9 points, 45 in all, over the body's outline: i = 2, k = 4 is the
                    // middle. Corners alone would miss a narrow strip of road passing between
                    // them.
                    const Vec3 local{glm::mix(bounds.min.x, bounds.max.x, i / 4.f), 0,
                                     glm::mix(bounds.min.z, bounds.max.z, k / 8.f)};
                    // The point is shifted by the body's own place in the car and then turned and
                    // moved with the car, so cars parked at an angle are measured correctly. This
                    // takes the body to be neither turned nor scaled inside the car.
                    const Vec3 w = car->transform().transformPoint(body->localPosition() + local);
                    // The ground plane uses x and z, so the world's z becomes the second
                    // coordinate.
                    const engine::Vec2 p{w.x, w.z};
                    for (const city::Street& s : layout.streets)
                        ASSERT_FALSE(s.road().contains(p))
                            << car->name() << " stands on a carriageway at " << w.x << "," << w.z;
                    for (const city::Crossing& c : layout.crossings)
                        ASSERT_FALSE(c.area().contains(p)) << car->name() << " stands in a crossing";
                }
            before.push_back(car->transform().position());
        }
        if (isPolice == 1) continue;  // the robbers drive off when the player comes near
        h.seconds(3.0, kDt);
        for (size_t i = 0; i < parked.size(); ++i) {
            // Only the cars out by day are judged for rolling; the inactive ones were still
            // checked for their place above.
            if (!parked[i]->activeInHierarchy()) continue;
            EXPECT_LT(glm::distance(parked[i]->transform().position(), before[i]), 0.3f) << parked[i]->name();
            // The up vector's height is the cosine of the tilt, so 0.98 allows about 11 degrees.
            EXPECT_GT(parked[i]->transform().up().y, 0.98f) << parked[i]->name();
        }
    }
}

}  // namespace

namespace {

// A getaway car parked near where the player starts: it drives off to its hideout and parks there.
TEST(RobberBotTest, ThePlayerComingNearSetsItOffToAHideout) {
    testing_support::Harness h;
    GameObject* robber = nullptr;
    const Vec3 hideout{0, 0, 120};
    {
        World::BuildScope scope(h.world());
        testing_support::addFlatGround();
        auto* start = GameObject::create("Start");
        start->transform().setPosition({0, 0.05f, -30});
        // The spawner brings the player's car into the world at z = -30, 30 m from the robber; the
        // hideout lies the other way, at z = 120.
        auto* spawner = GameObject::create("Spawner")->addComponent<CarSpawner>();
        spawner->car = {vehicle::makeCarPrefab({})};
        spawner->startPos = {&start->transform()};
        auto* group = GameObject::create("BotsRobbers");
        auto* spot = GameObject::create("Spot");
        spot->transform().setPosition({0, 0.05f, 0});
        scenes::addRobberCars(group, {&spot->transform()}, {hideout}, nullptr);
        robber = &group->getComponentsInChildren<RobberBot>().front()->gameObject();
    }
    auto* bot = robber->getComponent<RobberBot>();
    auto* driver = robber->getComponent<vehicle::PursuitDriver>();
    // One second gives the spawner time to place the player's car and the robber time to notice
    // it.
    h.frames(kFps, kDt);
    EXPECT_TRUE(bot->fleeing()) << "the player starts 30 m away";
    EXPECT_TRUE(driver->enabled());
    // 120 m in 25 s needs an average of just under 5 m/s, including the start and the stop at the
    // end.
    h.seconds(25.0, kDt);
    EXPECT_LT(glm::distance(robber->transform().position(), hideout), 12.f);
    EXPECT_FALSE(bot->fleeing()) << "parked at the hideout";
    // The driver must be off as well: left enabled, it could go on steering a car that counts as
    // parked.
    EXPECT_FALSE(driver->enabled());
    const Vec3 parked = robber->transform().position();
    h.seconds(3.0, kDt);
    EXPECT_LT(glm::distance(robber->transform().position(), parked), 0.2f) << "it stays parked";
}

}  // namespace

namespace {

// In the city itself: the player's car rams a parked police car, which comes after it through the
// streets, and gives up once the player is beyond 150 m.
TEST(PoliceCityTest, APoliceCarHitByThePlayerChasesItThroughTheCityAndGivesUp) {
    testing_support::Harness h;
    ASSERT_TRUE(loadCity(h, 0));
    h.frames(10, kDt);
    ASSERT_TRUE(CarSpawner::Instance);
    GameObject* player = CarSpawner::Instance->playerCar.get();
    GameObject* police = DayNightController::Instance->policeCars.front().get();
    ASSERT_TRUE(player && police && police->activeInHierarchy());
    auto* pc = police->getComponent<PoliceController>();
    auto* driver = police->getComponent<vehicle::PursuitDriver>();
    auto* car = player->getComponent<vehicle::CarController>();
    auto* body = player->getComponent<Rigidbody>();
    // Moves the player's car and clears both its speeds, so each stage begins from rest and owes
    // nothing to the stage before.
    const auto put = [&](Vec3 at, Quat turn) {
        player->transform().setPositionAndRotation(at, turn);
        body->setVelocity(Vec3(0));
        body->setAngularVelocity(Vec3(0));
    };
    const Vec3 fwd = police->transform().forward();
    // 15 m back along the police car's own heading and turned the same way, so full throttle runs
    // into its tail whichever way the street goes. The 0.1 m lifts the car clear of the road.
    put(police->transform().position() - fwd * 15.f + Vec3(0, 0.1f, 0), police->transform().rotation());
    car->externalInput = true;
    car->throttleInput = 1.f;
    for (int i = 0; i < 8 * kFps && !pc->hasTarget; ++i) h.frames(1, kDt);
    ASSERT_TRUE(pc->hasTarget) << "the ram starts the chase";
    EXPECT_EQ(pc->targetObject.get(), player);
    car->throttleInput = 0.f;
    // The brake stays on from here, so after each move the player's car stands still and any
    // closing of the gap is the police car's work.
    car->brakeInput = 1.f;

    // The player is suddenly two blocks away along the street: the police car follows the lanes.
    put(police->transform().position() + fwd * 90.f + Vec3(0, 0.1f, 0), police->transform().rotation());
    const float start = glm::distance(police->transform().position(), player->transform().position());
    bool usedRoads = false;
    for (int i = 0; i < 6 * kFps; ++i) {
        h.frames(1, kDt);
        // Collected over all frames, because the driver may be off the lane route again by the
        // end, for example once it is close to the player.
        usedRoads = usedRoads || driver->onRoads();
    }
    EXPECT_TRUE(usedRoads);
    // The gap starts near 90 m, so it must come down to about 60 m within 6 s.
    EXPECT_LT(glm::distance(police->transform().position(), player->transform().position()), start - 30.f);
    EXPECT_TRUE(pc->hasTarget);

    // Sideways by 160 m, 10 m past the limit, so a single step cannot bring the car back in range.
    put(police->transform().position() + Vec3(160, 5, 0), police->transform().rotation());
    h.frames(1, kDt);
    EXPECT_FALSE(pc->hasTarget) << "beyond 150 m it gives up";
    EXPECT_FALSE(driver->enabled());
}

}  // namespace

namespace {

// The first-run menu's side buttons save the side; the next drive wears it.
TEST(PoliceChoserTest, TheMenuButtonsChooseTheSideForTheNextDrive) {
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    ASSERT_TRUE(h->loadSceneNow("FirstRun"));
    h.frames(3);
    GameObject* police = h->find("Police");
    ASSERT_NE(police, nullptr);
    // The click acts at once: the pref and the sun are checked without running a frame.
    police->getComponent<Button>()->click();
    EXPECT_EQ(h->prefs().getInt("IsPolice"), 1);
    EXPECT_EQ(h->renderSettings().sun->intensity, 0.5f);
    EXPECT_FALSE(h->find("PoliceKit")->getComponent<PoliceSwitcher>()->lights->gameObject().activeSelf())
        << "the car already dressed keeps its look";
    // Loading the scene again builds a new car, which reads the saved 1. Objects are looked up
    // anew afterwards, since pointers such as `police` belong to the first load.
    ASSERT_TRUE(h->loadSceneNow("FirstRun"));
    h.frames(3);
    EXPECT_TRUE(h->find("PoliceKit")->getComponent<PoliceSwitcher>()->lights->gameObject().activeSelf());
    h->find("Robber")->getComponent<Button>()->click();
    EXPECT_EQ(h->prefs().getInt("IsPolice"), 0);
}

}  // namespace
