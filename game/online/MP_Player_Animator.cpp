/*
 * Derives the animation state from the distance moved between evaluated frames. The limits are
 * therefore distances over skips + 1 frames, not speeds, and changing skips shifts what counts as
 * moving.
 */
#include "game/online/MP_Player_Animator.h"

#include <cmath>

#include "engine/base/Random.h"
#include "engine/components/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

void MP_Player_Animator::Setup(engine::Animator* a) {
    skipped = skips > 0 ? gameObject().world().random().range(0, skips) : 0;
    animator = a;
    if (a) a->setEnabled(true);
}

void MP_Player_Animator::update() {
    if (++skipped <= skips) return;
    skipped = 0;
    if (!animator) return;
    const engine::Vec3 pos = transform().position();
    const engine::Vec3 moved = pos - lastPos;
    lastPos = pos;
    int state = 1;
    // Standing is tested first; a move of (0, -0.3, 0) passes 0.07 and then 0.2 vertically, giving
    // 2.
    if (glm::length(moved) < 0.07f)
        state = 0;
    else if (std::abs(moved.y) > 0.2f)
        state = 2;
    animator->setInteger("State", state);
}
