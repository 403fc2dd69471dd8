#pragma once
#include <optional>

#include "engine/core/Component.h"

// A scene camera's draw distance by the engine's quality level, applied once when the camera starts:
// the fog's end, the far plane, fog on and the background in the fog's colour. Levels without a preset
// leave the camera and the fog as they are.
class CameraController : public engine::Component {
public:
    struct Preset {
        float fogEnd;
        float farPlane;
    };
    static std::optional<Preset> presetFor(int qualityLevel);

    void start() override;
};
