/*
 * Each frame, after the regular updates, this places the arrow above the player's car and turns it
 * toward the checkpoint that the car's Player component expects next. If the car, the system or a
 * valid target is lacking, it hides the arrow and tries again next frame.
 */
#include "game/events/CheckPointArrow.h"

#include <cmath>

#include "engine/components/MeshRenderer.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "game/events/CheckPoint.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/Player.h"
#include "game/events/RacingManager.h"
#include "game/flow/CarSpawner.h"

void CheckPointArrow::setShown(bool on) {
    // Touches the renderer only on a change. The object itself stays active, so lateUpdate keeps
    // running and can show the arrow again.
    if (on == shown_) return;
    shown_ = on;
    if (auto* mr = getComponent<engine::MeshRenderer>()) mr->setEnabled(on);
}

void CheckPointArrow::lateUpdate() {
    engine::GameObject* car = CarSpawner::Instance ? CarSpawner::Instance->playerCar.get() : nullptr;
    const Player* me = car ? car->getComponent<Player>() : nullptr;
    const CheckPointSystem* system = CheckPointSystem::Instance.get();
    const bool over = RacingManager::Instance && RacingManager::Instance->isFinished;
    // Numbers are 1-based: 1 means checkPoint[0]. Without a player this is 0, which the range test
    // below rejects.
    const int next = me ? me->nextCheckPoint : 0;
    if (!me || !system || over || next < 1 || next > system->count()) {
        setShown(false);
        return;
    }
    const CheckPoint* target = system->checkPoint[static_cast<size_t>(next - 1)].get();
    if (!target) {
        setShown(false);
        return;
    }
    // Drawn with the car: its interpolated pose, not the last physics step's.
    engine::Vec3 carPos = car->transform().position();
    engine::Quat carRot = car->transform().rotation();
    if (auto* rb = car->getComponent<engine::Rigidbody>()) rb->renderPose(carPos, carRot);
    const engine::Vec3 to = target->transform().position() - carPos;
    // Yaw measured from +Z, ignoring height: a target straight along +X gives 90 degrees.
    const float yaw = std::atan2(to.x, to.z);
    setShown(true);
    // The tilt about X applies first and the yaw second, so the nose rises in whatever direction
    // the arrow faces.
    transform().setPositionAndRotation(carPos + engine::Vec3(0, height, 0),
                                       glm::angleAxis(yaw, engine::Vec3(0, 1, 0)) *
                                           glm::angleAxis(glm::radians(-tilt), engine::Vec3(1, 0, 0)));
}
