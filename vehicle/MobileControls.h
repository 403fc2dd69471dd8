#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Button;
class GameObject;
}  // namespace engine

namespace vehicle {

// On-screen driving controls: pedals, steering and handbrake buttons that act while held and drive the
// game controller's player car together with the keyboard. The hub shows or hides the whole canvas; the
// buttons inside show only while `engine::Input::TouchScreen` is set, so a desktop screen stays clean.
class MobileControls : public engine::Component {
public:
    engine::Ref<engine::Button> gas, brake, left, right, handbrake;

    void update() override;
    // Whether the buttons are on screen now (the canvas active and a touch screen in use).
    bool buttonsShown() const;
    void onDisable() override;

    // A canvas with the five buttons at the lower corners of the screen; returns its root object.
    static engine::GameObject* create(const char* name = "MobileControls");
};

}  // namespace vehicle
