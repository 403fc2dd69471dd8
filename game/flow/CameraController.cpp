/*
 * Limits the view distance to suit the quality level. At start it looks up a preset, writes the
 * fog into the world's render settings, then fits the far plane and background of the camera on
 * the same object to that fog.
 */
#include "game/flow/CameraController.h"

#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

// Each far plane lies beyond its fog end, so geometry is fully fogged before it is clipped.
std::optional<CameraController::Preset> CameraController::presetFor(int qualityLevel) {
    switch (qualityLevel) {
        case 0:
            return Preset{170.f, 175.f};
        case 1:
            return Preset{400.f, 450.f};
        case 2:
            return Preset{1000.f, 1050.f};
        default:
            return std::nullopt;
    }
}

void CameraController::start() {
    engine::World& world = gameObject().world();
    const std::optional<Preset> preset = presetFor(world.quality().level);
    if (!preset) return;
    // These settings belong to the world, so they apply even when no camera is found below. With
    // the end at 170, a start of 300 becomes 102.
    engine::RenderSettings& rs = world.renderSettings();
    rs.fog = true;
    rs.fogEndDistance = preset->fogEnd;
    // A fog that would start beyond its end is pulled in so the far edge still fades.
    if (rs.fogStartDistance >= preset->fogEnd) rs.fogStartDistance = preset->fogEnd * 0.6f;
    auto* cam = getComponent<engine::Camera>();
    if (!cam) {
        engine::Log::error("CameraController: no camera on " + gameObject().name() + "; only the fog is set");
        return;
    }
    cam->farClipPlane = preset->farPlane;
    cam->backgroundColor = rs.fogColor;
}
