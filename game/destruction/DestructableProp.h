#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine
namespace vehicle {
class CarController;
}

// A small prop (a bin, a post, a crate) that a car breaks by driving into it. Its broken model, if it
// has one, waits hidden in its place and is shown; the prop itself is flattened (`splush`) or removed.
// Only the player's car scores, `_scoreReward` raw chaos points.
class DestructableProp : public engine::Component {
public:
    int32_t _scoreReward = 10;
    engine::Prefab _destroyedPrefab;
    engine::Ref<engine::GameObject> destroyedGO;
    bool destroyed = false;
    bool splush = true;  // flatten instead of removing
    int MaxSearchDepth = 5;

    vehicle::CarController* FindCarController(engine::Transform* tr, int searchId) const;
    void Break(bool playerCar);

    void awake() override;
    void onTriggerEnter(engine::Collider& other) override;
};
