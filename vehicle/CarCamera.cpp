#include "vehicle/CarCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

namespace vehicle {

using engine::Vec3;

bool CarCamera::computeTarget(Vec3& pos, Vec3& look) const {
    if (!GameController::Instance || !GameController::Instance->playerCar) return false;
    CarController* car = GameController::Instance->playerCar.get();
    // Follow the pose the car is drawn at, so car and view move together between physics steps.
    Vec3 carPos = car->transform().position();
    engine::Quat carRot = car->transform().rotation();
    if (auto* rb = car->rigidbody()) rb->renderPose(carPos, carRot);
    // Follow the heading on the ground plane so the view does not pitch with the body.
    Vec3 fwd = carRot * engine::kForward;
    fwd.y = 0;
    if (glm::dot(fwd, fwd) < 1e-6f) fwd = engine::kForward;
    fwd = glm::normalize(fwd);
    look = carPos + Vec3(0, lookHeight, 0);
    pos = look - fwd * distance + Vec3(0, height - lookHeight, 0);
    // Pull in front of whatever stands between the car and the camera.
    const Vec3 toCam = pos - look;
    const float len = glm::length(toCam);
    if (len > 1e-3f) {
        if (auto hit =
                gameObject().world().physics().raycast(look, toCam / len, len, false, car->rigidbody()))
            pos = look + toCam / len * std::max(0.5f, hit->distance - 0.3f);
    }
    if (auto ground = gameObject().world().physics().raycast(pos + Vec3(0, 50, 0), Vec3(0, -1, 0), 100.f,
                                                             false, car->rigidbody()))
        pos.y = std::max(pos.y, ground->point.y + minGroundClearance);
    return true;
}

void CarCamera::snap() {
    Vec3 pos, look;
    if (!computeTarget(pos, look)) return;
    transform().setPosition(pos);
    transform().lookAt(look);
    initialised_ = true;
}

void CarCamera::lateUpdate() {
    Vec3 pos, look;
    if (!computeTarget(pos, look)) return;
    if (!initialised_) {
        snap();
        return;
    }
    const float dt = engine::Time::unscaledDeltaTime();
    const float kp = 1.f - std::exp(-positionSharpness * dt);
    Vec3 p = glm::mix(transform().position(), pos, kp);
    // The ground rule holds for the smoothed position too.
    p.y = std::max(p.y, pos.y - (height - lookHeight) * 0.5f);
    transform().setPosition(p);
    const engine::Quat from = transform().rotation();
    transform().lookAt(look);
    const engine::Quat to = transform().rotation();
    transform().setRotation(glm::slerp(from, to, 1.f - std::exp(-rotationSharpness * dt)));
}

}  // namespace vehicle
