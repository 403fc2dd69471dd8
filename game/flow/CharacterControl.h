#pragma once
#include "engine/components/ConfigurableJoint.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

// First-person walking with mouse look on the engine's character mover: the mouse turns the body and
// pitches the child "Camera" (within -70..70 degrees), the driving axes walk the body at `speed` (1.4
// times that with Left Shift) under gravity. Input is read only while game time runs, so the pause
// menu's mouse does not turn the view.
class CharacterControl : public engine::Component {
public:
    float speed = 6.f;                    // metres per second
    float xRotation = 0.f;                // pitch from the mouse, degrees, not clamped
    engine::Ref<engine::GameObject> cam;  // the child "Camera"
    engine::Ref<engine::CharacterController> charController;

    static constexpr float kPitchLimit = 70.f;
    static constexpr float kRunFactor = 1.4f;

    void start() override;
    void update() override;
};
