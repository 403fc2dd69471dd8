/*
 * Switches the player between driving and a first-person walker that is built when it is needed
 * and destroyed on return. `walker_` decides the mode: empty means driving, set means on foot, and
 * the saved cursor state and hidden controls have meaning only while it is set. LeaveCar looks for
 * free ground, turns the chase camera off, builds the walker and parks the car; EnterCar undoes
 * these steps. While walking, update applies the parking and the hidden controls again every
 * frame, because other code can swap the car or show the controls. onDestroy gives the cursor and
 * the car's input back if the scene ends during a walk.
 */
#include "game/flow/OnFoot.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/ConfigurableJoint.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/flow/CharacterControl.h"
#include "game/flow/PauseUI.h"
#include "game/localization/LanguageManager.h"
#include "game/localization/RunTimeText.h"
#include "game/localization/Tr.h"
#include "vehicle/CarCamera.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"
#include "vehicle/MobileControls.h"

engine::InstanceSlot<OnFoot> OnFoot::Instance;

using engine::Vec3;

namespace {
// Camera height above the walker's origin. The walker is placed 0.05 above the ground hit, so the
// view starts 1.67 above it.
constexpr float kEyeHeight = 1.62f;

// Null without a GameController or without a car; callers must check.
vehicle::CarController* playerCar() {
    auto* gc = vehicle::GameController::Instance.get();
    return gc ? gc->playerCar.get() : nullptr;
}
}  // namespace

void OnFoot::awake() {
    Instance = this;
}

void OnFoot::start() {
    // The hint is built from records: a language picked in the pause menu applies at once.
    if (auto* languages = TavixTranslation::LanguageManager::Instance.get())
        languages->onChangeLang.addListener([self = engine::Ref<OnFoot>(this)] {
            // The listener can outlive this component, so it holds a Ref and does nothing once
            // that is empty.
            if (self) self->refreshHint();
        });
}

void OnFoot::onDestroy() {
    // The cursor fields are filled by LeaveCar, so without a walker there is nothing to put back.
    if (!walker_) return;
    // Leaving the scene on foot: the next one gets the cursor as it was before the walk.
    unpark();
    engine::Input::setCursorLocked(cursorWasLocked_);
    engine::Input::setCursorVisible(cursorWasVisible_);
}

// Tries four spots around the car in order and takes the first that has ground and headroom; `at`
// is left untouched on failure. The parked car goes before the player's current one, so the same
// search serves getting out and bringing back a fallen walker.
bool OnFoot::findExit(Vec3& at) const {
    vehicle::CarController* car = car_ ? car_.get() : playerCar();
    if (!car) return false;
    engine::PhysicsScene& physics = gameObject().world().physics();
    const engine::Transform& t = car->transform();
    // The driver's door first, then the other side, behind and in front.
    const Vec3 offsets[] = {{-2.1f, 0, 0.3f}, {2.1f, 0, 0.3f}, {0, 0, -3.6f}, {0, 0, 3.6f}};
    for (const Vec3& local : offsets) {
        // The offset turns with the car, then loses its vertical part, so a tilted car does not
        // push the probe up or down.
        Vec3 side = t.transformDirection(local);
        side.y = 0;
        const Vec3 probe = t.position() + side;
        // The ray starts 3 above the car's origin and is 8 long, so ground counts from 3 above to
        // 5 below it. For a car at height 10 that is 13 down to 5.
        const auto ground = physics.raycast(probe + Vec3(0, 3, 0), {0, -1, 0}, 8.f, false, car->rigidbody());
        if (!ground) continue;
        const Vec3 feet = ground->point;
        // Room for a standing person: nothing solid where the capsule would be.
        bool blocked = false;
        // Two spheres of radius 0.45 cover 0.45 to 1.85 above the ground. The lowest 0.45 is left
        // out, so the ground itself does not count as an obstacle.
        for (float h : {0.9f, 1.4f})
            if (!physics.overlapSphere(feet + Vec3(0, h, 0), 0.45f, false).empty()) blocked = true;
        if (blocked) continue;
        at = feet;
        return true;
    }
    return false;
}

void OnFoot::park(vehicle::CarController& car) {
    // Runs every frame of the walk, so the input flag is saved just once per car. A second save
    // would read the `true` set below, and unpark would then leave the car cut off from the
    // player's input. A replacement car differs from `car_` and gets its own save.
    if (car_ != &car) {
        car_ = &car;
        carHadExternalInput_ = car.externalInput;
    }
    car.externalInput = true;
    car.throttleInput = 0.f;
    car.brakeInput = 1.f;
    car.steerInput = 0.f;
    car.handbrakeInput = true;
    car.touch = {};
}

// Gives the car back with brake and hand brake released; throttle and steering are still zero from
// park. `car_` is cleared even when the car itself is already gone.
void OnFoot::unpark() {
    vehicle::CarController* car = car_.get();
    car_ = nullptr;
    if (!car) return;
    car->externalInput = carHadExternalInput_;
    car->brakeInput = 0.f;
    car->handbrakeInput = false;
}

void OnFoot::setChaseCamera(bool on) {
    if (!chaseCamera) {
        for (auto* c : gameObject().world().findObjectsOfType<engine::Camera>(true))
            if (c->gameObject().compareTag("MainCamera") &&
                (!walker_ || !c->transform().isChildOf(&walker_->transform()))) {
                chaseCamera = c;
                break;
            }
    }
    if (!chaseCamera) return;
    chaseCamera->setEnabled(on);
    if (auto* follow = chaseCamera->getComponent<vehicle::CarCamera>()) {
        follow->setEnabled(on);
        if (on) follow->snap();
    }
}

void OnFoot::hideDrivingControls() {
    for (auto* c : gameObject().world().findObjectsOfType<vehicle::MobileControls>(true)) {
        engine::GameObject& go = c->gameObject();
        // Controls that were already off are not recorded, so EnterCar does not switch on
        // something the walk did not hide.
        if (!go.activeSelf()) continue;
        go.setActive(false);
        bool known = false;
        // The same control can be shown and hidden again many times in one walk; it is listed
        // once.
        for (const auto& h : hiddenControls_) known = known || h.get() == &go;
        if (!known) hiddenControls_.emplace_back(&go);
    }
}

// Every refusal comes before the first change, so a false result leaves the car, camera and cursor
// as they were.
bool OnFoot::LeaveCar() {
    if (walker_) return false;
    vehicle::CarController* car = playerCar();
    if (!car) return false;
    // The absolute value makes reversing count too: at -15 km/h the default limit of 12 refuses.
    if (std::abs(car->speedKmh()) > maxLeaveSpeedKmh) {
        engine::Log::message("OnFoot: too fast to leave the car");
        return false;
    }
    Vec3 at;
    if (!findExit(at)) {
        engine::Log::message("OnFoot: no room beside the car to get out");
        return false;
    }
    setChaseCamera(false);  // finds the chase camera before the walker's camera exists
    // Just the yaw is taken over, so the walker stands upright beside a car on a slope.
    const float yaw = car->transform().eulerAngles().y;
    engine::GameObject* w = nullptr;
    {
        engine::World::BuildScope scope(gameObject().world());
        w = engine::GameObject::create("Walker");
        w->setTag("Player");
        w->transform().setPosition(at + Vec3(0, 0.05f, 0));
        w->transform().setEulerAngles({0, yaw, 0});
        w->addComponent<engine::CharacterController>();
        w->addComponent<CharacterControl>()->speed = walkerSpeed;
        auto* camGo = engine::GameObject::create("Camera", &w->transform());
        camGo->setTag("MainCamera");
        camGo->transform().setLocalPosition({0, kEyeHeight, 0});
        auto* cam = camGo->addComponent<engine::Camera>();
        cam->fieldOfView = 68.f;
        cam->nearClipPlane = 0.1f;
        if (chaseCamera) {
            cam->farClipPlane = chaseCamera->farClipPlane;
            cam->backgroundColor = chaseCamera->backgroundColor;
            cam->clearFlags = chaseCamera->clearFlags;
        }
    }
    walker_ = w;
    // Must be read before update locks the cursor for mouse look, or EnterCar would restore the
    // walking state.
    cursorWasLocked_ = engine::Input::cursorLocked();
    cursorWasVisible_ = engine::Input::cursorVisible();
    park(*car);
    hiddenControls_.clear();
    hideDrivingControls();
    engine::Log::message("OnFoot: out of the car");
    refreshHint();
    return true;
}

// Measured in 3D between the two origins, limit included. With the default 4.5, a walker at the
// exit 3.6 behind the car stays in reach up to a height difference of 2.7.
bool OnFoot::carInReach() const {
    if (!walker_ || !car_) return false;
    return glm::distance(walker_->transform().position(), car_->transform().position()) <= reach;
}

bool OnFoot::EnterCar() {
    if (!walker_ || !carInReach()) return false;
    engine::Object::destroy(walker_.get());
    // Cleared at once, so the hint refreshed below already sees the driving state.
    walker_ = nullptr;
    unpark();
    setChaseCamera(true);
    for (const auto& c : hiddenControls_)
        if (c) c->setActive(true);
    hiddenControls_.clear();
    engine::Input::setCursorLocked(cursorWasLocked_);
    engine::Input::setCursorVisible(cursorWasVisible_);
    engine::Log::message("OnFoot: back in the car");
    refreshHint();
    return true;
}

void OnFoot::refreshHint() {
    if (!hint) return;
    if (!walker_)
        TavixTranslation::showText(hint.get(), TavixTranslation::tr("world.onFoot.getOut"));
    else
        TavixTranslation::showText(
            hint.get(), TavixTranslation::tr(carInReach() ? "world.onFoot.getIn" : "world.onFoot.walkBack"));
}

void OnFoot::update() {
    const bool paused =
        (PauseUI::Instance && PauseUI::Instance->isOnPause) || engine::Time::timeScale() <= 0.f;
    // The hint belongs to the driving screen: the pause menu and its pages do not show it beside them.
    // It names a key, and the touch controls have no way out of the car: a touch player never sees it.
    const bool menu = PauseUI::Instance && PauseUI::Instance->isOnPause;
    const bool shown = !menu && !engine::Input::TouchScreen.get();
    // The text's parent is switched, not the text, so the whole hint box goes with it.
    if (engine::Transform* panel = hint ? hint->transform().parent() : nullptr)
        if (panel->gameObject().activeSelf() != shown) panel->gameObject().setActive(shown);
    if (walker_) {
        // The spawner may have replaced the car (the menu's picker): the new one is parked too.
        vehicle::CarController* current = playerCar();
        if (current && current != car_.get()) park(*current);
        if (car_) park(*car_);
        hideDrivingControls();
        auto* walkerCam = walker_->getComponentInChildren<engine::Camera>();
        // Copied each frame, so a view distance changed during the walk reaches the walker's
        // camera too.
        if (walkerCam && chaseCamera) walkerCam->farClipPlane = chaseCamera->farClipPlane;
        // Mouse look needs the cursor held; the pause menu frees it and resuming gives it back.
        if (!paused && !engine::Input::cursorLocked()) {
            engine::Input::setCursorLocked(true);
            engine::Input::setCursorVisible(false);
        }
        // Fallen out of the world: back beside the car.
        Vec3 at;
        // With the car at height 12, the walker is brought back once below -28. The exit search
        // comes last in the test, so its physics queries run just after a fall.
        if (car_ && walker_->transform().position().y < car_->transform().position().y - 40.f && findExit(at))
            walker_->transform().setPosition(at + Vec3(0, 0.05f, 0));
    }
    if (!paused && engine::Input::getKeyDown(key)) {
        if (walker_)
            EnterCar();
        else
            LeaveCar();
    }
    refreshHint();
}
