#include "game/online/InterpolatorTransfrom.h"

#include <algorithm>

#include "engine/core/Transform.h"

namespace {
engine::Quat nlerp(engine::Quat a, engine::Quat b, float t) {
    if (glm::dot(a, b) < 0.f) b = -b;  // the shorter arc
    const engine::Quat q = a * (1.f - t) + b * t;
    const float len = glm::length(q);
    return len > 1e-6f ? q / len : b;
}
}  // namespace

void InterpolatorTransfrom::InterpolatePosition() {
    pose();
    if (lerpAmount < 1.f) return;
    advance();
    // The rest of this frame already runs on the next segment: drawn there, not held at its start.
    if (lerpAmount > 0.f) pose();
}

void InterpolatorTransfrom::pose() {
    const float t = std::clamp(lerpAmount, 0.f, 1.f);
    transform().setPositionAndRotation(from.Position + (to.Position - from.Position) * t,
                                       nlerp(from.Rotation, to.Rotation, t));
}
