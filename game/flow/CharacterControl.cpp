/*
 * Turns mouse and axis input into body yaw, camera pitch and a walking velocity. start() locks the
 * cursor and finds the camera and the mover; update() works without either, skipping that part.
 */
#include "game/flow/CharacterControl.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"

void CharacterControl::start() {
    engine::Input::setCursorLocked(true);
    engine::Input::setCursorVisible(false);
    charController = getComponent<engine::CharacterController>();
    if (engine::Transform* c = transform().find("Camera")) cam = &c->gameObject();
    if (!charController)
        engine::Log::error("CharacterControl: " + gameObject().name() + " has no character controller");
}

void CharacterControl::update() {
    if (engine::Time::timeScale() <= 0.f) return;
    const float mouseX = engine::Input::getAxisRaw("Mouse X");
    const float mouseY = engine::Input::getAxisRaw("Mouse Y");
    xRotation -= mouseY;
    if (cam)
        cam->transform().setLocalRotation(
            engine::Transform::fromEuler({std::clamp(xRotation, -kPitchLimit, kPitchLimit), 0, 0}));
    // The yaw is applied before the direction is built, so walking follows this frame's heading.
    transform().rotate({0, mouseX, 0});

    engine::Vec3 dir = transform().right() * engine::Input::getAxis("Horizontal") +
                       transform().forward() * engine::Input::getAxis("Vertical");
    const float len = glm::length(dir);
    // Only lengths above 1 are scaled down: a diagonal (1, 1) of length 1.41 becomes 1, while a
    // half-pressed axis keeps its 0.5.
    if (len > 1.f) dir /= len;
    dir *= speed;
    if (engine::Input::getKey(engine::Key::LeftShift)) dir *= kRunFactor;
    if (charController) charController->simpleMove(dir);
}
