/*
 * Tracks one car's way through the checkpoints. Trigger contacts advance curCheckPoint and move
 * the respawn point, CalculateDistance turns that state into the number RacingManager ranks cars
 * by, and Teleport puts the car back at the respawn point. Teleport is reached from the R key,
 * from touching a "Border" collider and from the respawn callback of an opponent's driver.
 */
#include "game/events/Player.h"

#include "engine/base/Log.h"
#include "engine/components/Collider.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "game/events/CheckPoint.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/RacingManager.h"

void Player::awake() {
    nextCheckPoint = 1;
    rb = getComponent<engine::Rigidbody>();
}

// Until the first checkpoint is passed, a respawn returns the car to where it started.
void Player::start() {
    teleportPoint = transform().position();
    teleportRotation = transform().rotation();
}

void Player::update() {
    // R does nothing before the first checkpoint, though a border contact still respawns the car
    // there.
    if (!isPlayer || curCheckPoint < 1 || !engine::Input::getKeyDown(engine::Key::R)) return;
    auto* race = RacingManager::Instance.get();
    if (race && race->isStarted && !race->isFinished) Teleport();
}

void Player::onTriggerEnter(engine::Collider& other) {
    // Only the next id in order counts; a skipped or repeated checkpoint changes nothing.
    if (auto* cp = other.getComponent<CheckPoint>(); cp && cp->idCheckPoint == curCheckPoint + 1) {
        curCheckPoint = cp->idCheckPoint;
        nextCheckPoint = curCheckPoint + 1;
        teleportPoint = other.transform().position();
        teleportRotation = other.transform().rotation();
        // Ids run from 1, so reaching count() means the last one is passed. The time is stored
        // before NextPoint is called below.
        if (CheckPointSystem::Instance && curCheckPoint >= CheckPointSystem::Instance->count() &&
            finishTime < 0)
            finishTime = CheckPointSystem::Instance->timer;
        if (isPlayer) {
            if (CheckPointSystem::Instance)
                CheckPointSystem::Instance->NextPoint(curCheckPoint);
            else
                engine::Log::error("Player: checkpoint passed without a CheckPointSystem");
        }
    }
    if (other.gameObject().compareTag("Border")) Teleport();
}

float Player::CalculateDistance() {
    auto* system = CheckPointSystem::Instance.get();
    if (!system) {
        engine::Log::error("Player: no CheckPointSystem for the progress of " + gameObject().name());
        return distance;
    }
    // With 12 checkpoints, a car past the twelfth has nextCheckPoint 13 and gets the constant, as
    // there is no thirteenth to measure to.
    if (nextCheckPoint - 1 >= system->count()) return isPlayer ? 999999.f : 9999999.f;
    if (!rb) engine::Log::error("ERROR I'M NULL HELP ME: " + gameObject().name());
    const engine::Vec3 pos = rb ? rb->position() : transform().position();
    const auto idx = static_cast<size_t>(std::max(nextCheckPoint - 1, 0));
    CheckPoint* target = system->checkPoint[idx].get();
    const float toNext = target ? glm::distance(pos, target->transform().position()) : 0.f;
    // Three checkpoints passed and 250 units to the fourth give 29750; closing in raises the value
    // towards 30000.
    distance = static_cast<float>(curCheckPoint) * 10000.f - toNext;
    return distance;
}

void Player::Teleport() {
    auto& rng = engine::World::current().random();
    const int a = rng.range(-2, 2), b = rng.range(-2, 2);
    // One unit up and a small random shift sideways, so cars respawning at one point do not all
    // land on the same spot.
    const engine::Vec3 p = teleportPoint + engine::Vec3(a, 1, b);
    if (rb) rb->setVelocity(engine::Vec3(0));
    transform().setPositionAndRotation(p, teleportRotation);
    // The body gets the same pose as the transform and loses its spin, so the car does not carry
    // its old motion on.
    if (rb) {
        rb->setPosition(p);
        rb->setRotation(teleportRotation);
        rb->setAngularVelocity(engine::Vec3(0));
    }
}
