#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Input.h"
#include "engine/core/Ref.h"
#include "engine/core/Statics.h"

namespace engine {
class Camera;
class Text;
class GameObject;
}  // namespace engine
namespace vehicle {
class CarController;
}
class CharacterControl;

// Leaving the car and getting back in. `key` (F) beside a slow enough car puts a first-person walker on
// free ground next to it: the car is parked on its hand brake and the chase camera gives way to the
// walker's. The same key within reach of the car takes the player back to the wheel.
class OnFoot : public engine::Component {
public:
    static engine::InstanceSlot<OnFoot> Instance;

    engine::Key key = engine::Key::F;
    float maxLeaveSpeedKmh = 12.f;  // faster than this and the door stays shut
    float reach = 4.5f;             // metres from the car's centre within which the key gets back in
    float walkerSpeed = 6.f;
    engine::Ref<engine::Camera> chaseCamera;  // the scene's main camera; found by tag when null
    engine::Ref<engine::Text> hint;           // shows what the key does now (optional)

    bool isOnFoot() const { return static_cast<bool>(walker_); }
    engine::GameObject* walker() const { return walker_.get(); }
    vehicle::CarController* parkedCar() const { return car_.get(); }

    // Both true when they switched.
    bool LeaveCar();
    bool EnterCar();
    bool carInReach() const;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    bool findExit(engine::Vec3& at) const;
    void park(vehicle::CarController& car);
    void unpark();
    void setChaseCamera(bool on);
    // The car's on-screen controls are hidden while walking (the hub may show them again: kept off).
    void hideDrivingControls();
    void refreshHint();

    engine::Ref<engine::GameObject> walker_;
    engine::Ref<vehicle::CarController> car_;
    bool carHadExternalInput_ = false;
    bool cursorWasLocked_ = false, cursorWasVisible_ = true;
    std::vector<engine::Ref<engine::GameObject>> hiddenControls_;
};
