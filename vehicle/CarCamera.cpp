#include "vehicle/CarCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

namespace vehicle {

using engine::Vec3;

namespace {
constexpr float kWidestAspect = 21.f / 9.f;
}

float CarCamera::clearance() const {
    const auto* cam = getComponent<engine::Camera>();
    if (!cam) return clearanceRadius;
    const float t = std::tan(glm::radians(std::clamp(cam->fieldOfView, 1.f, 170.f)) * 0.5f);
    const float corner = cam->nearClipPlane * std::sqrt(1.f + t * t * (1.f + kWidestAspect * kWidestAspect));
    return std::max(clearanceRadius, corner + 0.1f);
}

Vec3 CarCamera::unobstructed(Vec3 look, Vec3 pos) const {
    const Vec3 toCam = pos - look;
    const float len = glm::length(toCam);
    if (len < 1e-3f) return pos;
    const CarController* car = GameController::Instance ? GameController::Instance->playerCar.get() : nullptr;
    const engine::Rigidbody* own = car ? car->rigidbody() : nullptr;
    engine::PhysicsScene& physics = gameObject().world().physics();
    const float r = clearance();
    const Vec3 dir = toCam / len;
    // A sphere the size of the near plane: a thin ray slips past a pole's edge or between two rivals
    // and still leaves the near plane cutting into them.
    float reach = len;
    if (auto hit = physics.sphereCast(look, r, dir, len, false, own)) reach = std::max(0.05f, hit->distance);
    // A sweep does not see what already overlaps its sphere where it starts (a rival alongside): step in
    // towards the car until the view is clear of every other car and moving body.
    const auto blocked = [&](Vec3 at) {
        for (engine::Collider* c : physics.overlapSphere(at, r, false))
            if (const engine::Rigidbody* body = c->attachedRigidbody();
                body && body != own && !(car && c->transform().isChildOf(&car->transform())))
                return true;
        return false;
    };
    constexpr float kStep = 0.25f;
    while (reach > 0.05f && blocked(look + dir * reach)) reach = std::max(0.05f, reach - kStep);
    return look + dir * reach;
}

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
    // Keep above the ground under the camera; the ray starts at the look height, so a roof or a lamp
    // post above the camera does not lift it.
    const float top = std::max(pos.y, look.y) + 0.5f;
    if (auto ground = gameObject().world().physics().raycast(Vec3(pos.x, top, pos.z), Vec3(0, -1, 0),
                                                             top - pos.y + 50.f, false, car->rigidbody()))
        pos.y = std::max(pos.y, ground->point.y + minGroundClearance);
    pos = unobstructed(look, pos);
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
    // The ground rule holds for the smoothed position too, and so does the line of sight: the smoothed
    // path from an old position may cut through what the target already avoids.
    p.y = std::max(p.y, pos.y - (height - lookHeight) * 0.5f);
    p = unobstructed(look, p);
    transform().setPosition(p);
    const engine::Quat from = transform().rotation();
    transform().lookAt(look);
    const engine::Quat to = transform().rotation();
    transform().setRotation(glm::slerp(from, to, 1.f - std::exp(-rotationSharpness * dt)));
}

}  // namespace vehicle
