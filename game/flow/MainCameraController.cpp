/*
 * Drives a camera's zoom from its distance to a watched object. timing() only flips the phase
 * flags; lateUpdate() reads them and eases `fovFactor`.
 */
#include "game/flow/MainCameraController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

// At distance 16 and factor 3, 16^0.75 is 8, giving 65 - 24 = 41 degrees. A negative distance
// counts as 0, since its fractional power would be NaN.
float MainCameraController::fieldOfView(float distance, float factor) {
    return std::clamp(65.f - std::pow(std::max(distance, 0.f), 0.75f) * factor, 4.f, 65.f);
}

void MainCameraController::start() {
    isStarted = true;
    startRoutine(timing());
}

engine::Routine MainCameraController::timing() {
    co_await engine::WaitSeconds{1.0};
    co_await engine::WaitSeconds{static_cast<double>(waitTime)};
    isFinished = true;
    isStarted = false;
    curFov = fovFactor;
}

void MainCameraController::lateUpdate() {
    engine::Camera* rig = virtualCamera ? virtualCamera.get() : cam.get();
    if (!rig || !followObj) return;
    const engine::Vec3 target = followObj->transform().position();
    const float d = glm::distance(rig->transform().position(), target);
    if (aimAtFollowObj && d > 1e-3f) rig->transform().lookAt(target);
    rig->fieldOfView = fieldOfView(d, fovFactor);
    const float dt = engine::Time::deltaTime();
    // Closes a share of the remaining gap: 1.5% for a 0.02 second frame. The clamp stops a long
    // frame from overshooting.
    if (isStarted)
        fovFactor += (3.f - fovFactor) * std::clamp(dt * 0.75f, 0.f, 1.f);
    else if (isFinished)
        fovFactor += (1.f - fovFactor) * std::clamp(dt * 0.5f, 0.f, 1.f);
}
