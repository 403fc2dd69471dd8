/*
 * Picks the main camera and projects world points to window pixels, with pixelsPerUnitAt()
 * supplying the perspective scale for worldToScreen().
 */
#include "engine/components/Camera.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

Camera* Camera::main() {
    Camera* first = nullptr;
    for (Camera* c : World::current().enabledOfType<Camera>()) {
        if (c->isDestroying()) continue;
        if (c->gameObject().compareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

float Camera::pixelsPerUnitAt(float depth, float height) const {
    // Focal length in pixels: 60 degrees in a 1080-pixel window gives 540 / tan(30°), about 935,
    // so one unit at depth 10 spans about 93.5.
    const float f = 0.5f * height / std::tan(glm::radians(fieldOfView) * 0.5f);
    return depth > 1e-4f ? f / depth : 0.f;
}

bool Camera::worldToScreen(Vec3 world, float width, float height, Vec3& out) const {
    // View space as the renderer has it: +X right, +Y up, +Z forward (left-handed).
    const Vec3 v = glm::inverse(transform().rotation()) * (world - transform().position());
    if (v.z < nearClipPlane || v.z > farClipPlane) return false;
    const float ppu = pixelsPerUnitAt(v.z, height);
    // Screen y grows downwards, hence the minus.
    out = {0.5f * width + v.x * ppu, 0.5f * height - v.y * ppu, v.z};
    return true;
}

}  // namespace engine
