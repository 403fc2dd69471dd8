/*
 * Plays the on-foot mode in the real city scene with simulated keys and mouse. The fixture loads
 * the scene, runs 90 frames and borrows the player's car and the OnFoot instance; each test then
 * acts through input or the game's own calls and reads the outcome from the walker, the cameras,
 * the car's input fields and the HUD. Queued input is followed by frames before its effect is
 * checked, so the order of queueing, stepping and checking matters throughout. F is the one key
 * both ways: it lets the player out of a standing car and back in when the car is in reach.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/ConfigurableJoint.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/CharacterControl.h"
#include "game/flow/DrivingHud.h"
#include "game/flow/OnFoot.h"
#include "game/flow/PauseUI.h"
#include "game/localization/LanguageManager.h"
#include "game/world/DayNight.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "vehicle/CarCamera.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"
#include "vehicle/MobileControls.h"

using namespace engine;

namespace {

// Height is left out, because the walker's and the car's origins need not be at the same level:
// (3, 9, 4) is 5 m from the origin here.
float flatDistance(Vec3 a, Vec3 b) {
    return glm::length(Vec2(a.x - b.x, a.z - b.z));
}

// The city: out of the car, 20 m down the street, back, and in again.
class OnFootCityTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can use `car` and
    // `onFoot` without checking them for null.
    void SetUp() override {
        scenes::registerScenes(h->sceneList());
        ASSERT_TRUE(h->loadSceneNow("FreeMap"));
        h.frames(90);
        ASSERT_TRUE(vehicle::GameController::Instance);
        car = vehicle::GameController::Instance->playerCar.get();
        ASSERT_NE(car, nullptr);
        onFoot = OnFoot::Instance.get();
        ASSERT_NE(onFoot, nullptr);
    }
    // Holds a key until `done` or the time runs out; returns the seconds it took.
    double holdUntil(Key k, double maxSeconds, const std::function<bool()>& done) {
        h->input().queueKey(k, true);
        double t = 0;
        // The condition is tested before each frame, so one that already holds costs no step here.
        // On a timeout the result is about maxSeconds, which looks like a slow success, so callers
        // check the condition again themselves.
        while (t < maxSeconds && !done()) {
            h.frames(1);
            t += 1.0 / 60.0;
        }
        h->input().queueKey(k, false);
        // The extra frame lets the release be handled before the caller goes on.
        h.frames(1);
        return t;
    }
    // Dereferences the walker, so it may be called only while the player is on foot.
    Vec3 walkerPos() const { return onFoot->walker()->transform().position(); }

    testing_support::Harness h;
    // Borrowed pointers. After a respawn `car` still holds the first car's address, good only for
    // comparing.
    vehicle::CarController* car = nullptr;
    OnFoot* onFoot = nullptr;
};

// The key hint and the day/night countdown are part of the driving screen: hidden while the pause
// menu is open (it sits beside the big map and reaches the right edge), back after it.
TEST_F(OnFootCityTest, TheHintAndTheCountdownHideWithThePauseMenu) {
    ASSERT_TRUE(DayNight::Instance && DayNight::Instance->dayNightUI);
    EXPECT_TRUE(
        DayNight::Instance->dayNightUI->transform().isChildOf(&PauseUI::Instance->inGameCont->transform()));
    GameObject* panel = &onFoot->hint->transform().parent()->gameObject();
    EXPECT_TRUE(panel->activeInHierarchy());
    EXPECT_EQ(onFoot->hint->text, "F: get out");
    ASSERT_TRUE(TavixTranslation::LanguageManager::Instance);
    TavixTranslation::LanguageManager::Instance->ChangeLanguage("DE");
    EXPECT_EQ(onFoot->hint->text, "F: aussteigen") << "a new language applies at once";
    TavixTranslation::LanguageManager::Instance->ChangeLanguage("ENG");
    h->prefs().setInt("PauseGuide", 1);
    h.tap(Key::Tab);
    h.frames(2);
    ASSERT_TRUE(PauseUI::Instance->isOnPause);
    // Reads the panel's own flag, so a parent being switched off would not be enough to pass.
    EXPECT_FALSE(panel->activeSelf());
    h.tap(Key::Tab);
    h.frames(2);
    EXPECT_TRUE(panel->activeSelf());
    // A key hint means nothing to a touch player, and the touch controls have no door of their own.
    Input::TouchScreen = true;
    h.frames(2);
    EXPECT_FALSE(panel->activeSelf()) << "no key hint with the touch controls";
    // The flag is a static, not part of this world, so it is put back. Only an EXPECT stands in
    // between, and that does not end the test early.
    Input::TouchScreen = false;
    h.frames(2);
    EXPECT_TRUE(panel->activeSelf());
}

TEST_F(OnFootCityTest, WalksTwentyMetresAndBackIntoTheCar) {
    Camera* chase = Camera::main();
    ASSERT_NE(chase, nullptr);
    ASSERT_NE(chase->getComponent<vehicle::CarCamera>(), nullptr);
    // The reference for both later checks that walking leaves the car where it stood.
    const Vec3 parkedAt = car->transform().position();

    h.tap(Key::F);
    ASSERT_TRUE(onFoot->isOnFoot()) << "a standing car lets the player out";
    EXPECT_TRUE(h.logged("OnFoot: out of the car"));
    h.frames(2);
    Camera* eyes = Camera::main();
    ASSERT_NE(eyes, chase) << "the walker's camera takes over";
    EXPECT_TRUE(eyes->transform().isChildOf(&onFoot->walker()->transform()));
    EXPECT_FALSE(chase->enabled());
    EXPECT_FALSE(chase->getComponent<vehicle::CarCamera>()->enabled());
    EXPECT_TRUE(car->handbrakeInput);
    EXPECT_TRUE(Input::cursorLocked());
    EXPECT_LT(flatDistance(walkerPos(), parkedAt), 3.f) << "steps out beside the car";
    ASSERT_TRUE(h->findObjectOfType<DrivingHud>() && h->findObjectOfType<DrivingHud>()->speedText);
    GameObject* speed = &h->findObjectOfType<DrivingHud>()->speedText->gameObject();
    EXPECT_FALSE(speed->activeInHierarchy()) << "no speed read-out on foot";
    // `true` includes inactive objects, which is needed because the pedals should be switched off
    // by now.
    auto* pedals = h->findObjectOfType<vehicle::MobileControls>(true);
    ASSERT_NE(pedals, nullptr);
    EXPECT_FALSE(pedals->gameObject().activeSelf()) << "no pedals on foot";

    const Vec3 start = walkerPos();
    // At 6 m/s the 20 m take 3.3 s, about 200 frames, so the 4 s bound below leaves room for the
    // start and the 8 s limit is only a stop for a walker that is stuck.
    const double out = holdUntil(Key::W, 8, [&] { return flatDistance(walkerPos(), start) >= 20.f; });
    EXPECT_GE(flatDistance(walkerPos(), start), 20.f);
    EXPECT_LT(out, 4.f) << "about 6 m/s";
    EXPECT_LT(flatDistance(car->transform().position(), parkedAt), 0.15f) << "W walks, it does not drive";

    h.tap(Key::F);
    EXPECT_TRUE(onFoot->isOnFoot()) << "out of reach the key does nothing";

    // Turn round with the mouse (0.1 degree a pixel) and walk back to the door.
    const float yaw = onFoot->walker()->transform().eulerAngles().y;
    h->input().queueMouseMotion({1800, 0});
    h.frames(1);
    // Adding 720 before the modulo keeps the value positive when the yaw wraps: from 270 to 90
    // gives -180 + 720 = 540, and 540 mod 360 = 180.
    const float turned = std::fmod(onFoot->walker()->transform().eulerAngles().y - yaw + 720.f, 360.f);
    EXPECT_NEAR(turned, 180.f, 0.5f);
    holdUntil(Key::W, 8, [&] { return onFoot->carInReach(); });
    ASSERT_TRUE(onFoot->carInReach());
    EXPECT_LT(flatDistance(car->transform().position(), parkedAt), 0.15f);

    h.tap(Key::F);
    EXPECT_FALSE(onFoot->isOnFoot());
    EXPECT_TRUE(h.logged("OnFoot: back in the car"));
    h.frames(1);
    EXPECT_TRUE(speed->activeInHierarchy()) << "the speed is back at the wheel";
    EXPECT_EQ(h->findObjectOfType<CharacterControl>(), nullptr) << "the walker is gone";
    EXPECT_EQ(Camera::main(), chase);
    EXPECT_TRUE(chase->getComponent<vehicle::CarCamera>()->enabled());
    EXPECT_FALSE(car->handbrakeInput);
    EXPECT_FALSE(car->externalInput);
    EXPECT_TRUE(pedals->gameObject().activeSelf());

    // The condition never holds, so the key stays down for the full 1.5 s.
    holdUntil(Key::Up, 1.5, [] { return false; });
    EXPECT_GT(car->speedKmh(), 5.f) << "the keys drive the car again";
}

TEST_F(OnFootCityTest, AMovingCarKeepsItsDoorShut) {
    holdUntil(Key::Up, 3, [&] { return car->speedKmh() > 30.f; });
    // holdUntil has released the key, so it goes down again to keep the car from slowing before F
    // is pressed.
    h->input().queueKey(Key::Up, true);
    h.tap(Key::F);
    EXPECT_FALSE(onFoot->isOnFoot());
    EXPECT_TRUE(h.logged("OnFoot: too fast to leave the car"));
}

TEST_F(OnFootCityTest, APauseFreezesTheWalkerAndItsKey) {
    h.tap(Key::F);
    ASSERT_TRUE(onFoot->isOnFoot());
    h.frames(2);
    const Vec3 at = walkerPos();
    const Quat facing = onFoot->walker()->transform().rotation();
    Time::setTimeScale(0.f);  // as the pause menu does
    h->input().queueMouseMotion({600, 200});
    // W stays down through the pause and is not pressed again, so the walk after it also shows
    // that the held key survives. At 6 m/s, half a second gives up to 3 m against the 1 m asked
    // for.
    h->input().queueKey(Key::W, true);
    h.frames(30);
    h.tap(Key::F);
    EXPECT_TRUE(onFoot->isOnFoot()) << "the key waits for the game";
    EXPECT_EQ(walkerPos(), at);
    EXPECT_EQ(onFoot->walker()->transform().rotation(), facing) << "the menu's mouse does not turn the view";
    Time::setTimeScale(1.f);
    h.seconds(0.5);
    EXPECT_GT(flatDistance(walkerPos(), at), 1.f) << "walks on once the game runs";
}

TEST_F(OnFootCityTest, ACarReplacedWhileWalkingIsParkedToo) {
    h.tap(Key::F);
    ASSERT_TRUE(onFoot->isOnFoot());
    ASSERT_TRUE(CarSpawner::Instance);
    CarSpawner::Instance->Respawn();  // the menu's car picker
    h.frames(2);
    auto* fresh = vehicle::GameController::Instance->playerCar.get();
    ASSERT_NE(fresh, nullptr);
    // Makes sure the car really was replaced; otherwise the checks below would pass on the one
    // parked by F.
    ASSERT_NE(fresh, car);
    EXPECT_EQ(onFoot->parkedCar(), fresh);
    EXPECT_TRUE(fresh->handbrakeInput);
    EXPECT_TRUE(fresh->externalInput) << "the keys walk, they do not drive the new car";
}

}  // namespace
