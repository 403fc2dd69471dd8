#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Rigidbody;
class Transform;
}  // namespace engine

namespace vehicle {

class WheelCollider;

// Drives a car: turns throttle, brake, steering and handbrake into wheel torques and steer angles.
// The player's car reads the keyboard (arrows or WASD, Space for the handbrake) and the on-screen
// controls; `canControl` false switches input off (locked at a race start, remote cars).
class CarController : public engine::Component {
public:
    struct Wheel {
        WheelCollider* collider = nullptr;
        engine::Transform* model = nullptr;  // visual wheel moved to the collider's pose
        bool drive = false;
        bool steer = false;
        bool handbrake = false;
    };
    std::vector<Wheel> wheels;
    float maxMotorTorque = 1800.f;  // N·m over all drive wheels
    float maxBrakeTorque = 3500.f;  // N·m per wheel
    float handbrakeTorque = 6000.f;
    float maxSteerAngle = 32.f;  // at standstill; less at speed
    float topSpeedKmh = 190.f;
    float reverseSpeedKmh = 40.f;
    float downforce = 2.f;   // N per (m/s)^2
    float steerSpeed = 4.f;  // steer input change per second
    // Width and length of the body on the ground, for drivers that keep clear of the car.
    float bodyWidth = 1.8f;
    float bodyLength = 4.3f;

    // Driver aids, each an intensity in [0, 1]. Drift help steers the front wheels into a slide and
    // holds the car's slip angle steady while the driver keeps the slide going (throttle or handbrake),
    // up to `maxDriftAngle`; once the driver lets go it helps the car straighten. ABS holds each brake
    // at its tyre's peak instead of locking the wheel (the handbrake still locks); traction control
    // cuts drive the tyre cannot put down.
    struct Steering {
        float driftHelp = 0.f;
        float abs = 1.f;
        float tractionControl = 1.f;
        float maxDriftAngle = 45.f;  // degrees
    };
    Steering steering;

    bool canControl = true;
    bool externalInput = false;  // AI or network sets the inputs below instead of the keyboard

    // Inputs in [-1, 1] / [0, 1]; the keyboard or a driver writes them.
    float throttleInput = 0.f;
    float brakeInput = 0.f;
    float steerInput = 0.f;
    bool handbrakeInput = false;

    // On-screen controls add to the keyboard while held (see MobileControls).
    struct TouchInput {
        float throttle = 0.f;  // -1 brake/reverse .. 1 gas
        float steer = 0.f;
        bool handbrake = false;
    };
    TouchInput touch;

    float speedKmh() const;  // signed: negative when reversing
    // Signed angle in degrees from the car's heading to its velocity about its up axis (0 when nearly
    // standing).
    float slipAngleDegrees() const;
    engine::Rigidbody* rigidbody() const { return body_; }
    bool isPlayerCar() const;

    void awake() override;
    void update() override;
    void fixedUpdate() override;
    void onDestroy() override;

private:
    void readPlayerInput();
    // Counter-steer (degrees) and yaw torque of the drift help for this step.
    float driftAssist(float dt, bool throwing, bool holding);
    engine::Rigidbody* body_ = nullptr;
    float steer_ = 0.f;
    float lastSlip_ = 0.f;  // radians, for the slip rate
};

}  // namespace vehicle
