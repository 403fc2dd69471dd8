#pragma once
#include <cstdint>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Rigidbody;
}

// The race state of one racing car: the checkpoints it has passed in order, its progress value for the
// place and its respawn point (the last checkpoint passed). R respawns the player's car during a race.
class Player : public engine::Component {
public:
    int32_t curCheckPoint = 0;   // id of the last checkpoint passed
    int32_t nextCheckPoint = 1;  // id of the checkpoint to reach next
    bool isPlayer = false;
    float distance = 0.f;
    int32_t finishTime = -1;  // race clock when it passed the last checkpoint; -1 until then
    engine::Vec3 teleportPoint{0};
    engine::Quat teleportRotation{1, 0, 0, 0};
    engine::Ref<engine::Rigidbody> rb;

    // curCheckPoint * 10000 minus the distance to the next checkpoint; past the last checkpoint a
    // constant (higher for opponents, so one that has finished always ranks ahead of the player).
    float CalculateDistance();
    void Teleport();

    void awake() override;
    void start() override;
    void update() override;
    void onTriggerEnter(engine::Collider& other) override;
};
