#pragma once
#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Animator;
}

// Sets an animated model's "State" from how it moves: 0 standing, 1 moving, 2 jumping or falling.
// Evaluates every (skips + 1)th frame; Setup spreads several models over those frames.
class MP_Player_Animator : public engine::Component {
public:
    engine::Ref<engine::Animator> animator;
    engine::Vec3 lastPos{0};
    int skips = 2;
    int skipped = 0;

    void Setup(engine::Animator* a);
    void update() override;
};
