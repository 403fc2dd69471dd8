#pragma once
#include <cstdint>

#include "engine/core/Component.h"

namespace engine {
class Transform;
}
namespace vehicle {
class CarController;
}

// A bush any car flattens by driving through it: it squashes to a sliver of its height, stays in the
// scene, and is worth `scoreReward` raw chaos points where the scene keeps a chaos score.
class BushSplush : public engine::Component {
public:
    int32_t scoreReward = 5;
    bool destroyed = false;
    int MaxSearchDepth = 5;

    vehicle::CarController* FindCarController(engine::Transform* tr, int searchId) const;
    void BreakBush();

    void awake() override;
    void onTriggerEnter(engine::Collider& other) override;
};
