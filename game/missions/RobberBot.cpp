/*
 * Keeps a car parked with its driver disabled, checks the player's distance twice a second, and
 * sends the car to a hideout when the player comes close. start() launches watch(), which calls
 * flee(); flee() raises fleeing_, and watch() lowers it on arrival so that the next alarm can
 * fire.
 */
#include "game/missions/RobberBot.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/flow/CarSpawner.h"
#include "vehicle/PursuitDriver.h"

void RobberBot::start() {
    driver_ = getComponent<vehicle::PursuitDriver>();
    if (driver_) driver_->setEnabled(false);
    startRoutine(watch());
}

void RobberBot::flee(engine::Vec3 from) {
    if (!driver_ || hideouts.empty()) return;
    // The farthest of a few hideouts picked at random: not always the same run.
    engine::Random& rng = gameObject().world().random();
    engine::Vec3 best = hideouts[0];
    float bestD = -1.f;
    // Draws are independent, so one hideout may come up twice. bestD starts at -1 so that the
    // first draw wins even at distance 0.
    for (int k = 0; k < 4; ++k) {
        const engine::Vec3 h = hideouts[static_cast<size_t>(rng.range(0, static_cast<int>(hideouts.size())))];
        const float d = glm::distance(h, from);
        if (d > bestD) {
            bestD = d;
            best = h;
        }
    }
    driver_->setTarget(nullptr);
    driver_->setDestination(best);
    driver_->setEnabled(true);
    fleeing_ = true;
}

engine::Routine RobberBot::watch() {
    for (;;) {
        co_await engine::WaitSeconds{0.5};
        engine::GameObject* player = CarSpawner::Instance ? CarSpawner::Instance->playerCar.get() : nullptr;
        if (fleeing_) {
            if (driver_ && driver_->arrived()) {
                driver_->setEnabled(false);
                fleeing_ = false;
            }
            continue;
        }
        if (player && glm::distance(player->transform().position(), transform().position()) < alarmDistance)
            flee(player->transform().position());
    }
}
