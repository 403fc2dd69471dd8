#pragma once
#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {

enum class CameraClear { Skybox, SolidColor };

// A view into the scene; the front end draws from the main camera (the first enabled camera tagged
// "MainCamera", else the first enabled camera).
class Camera : public Component {
public:
    float fieldOfView = 60.f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    Color backgroundColor{0.19f, 0.3f, 0.47f};
    CameraClear clearFlags = CameraClear::Skybox;
    int depth = 0;

    static Camera* main();
    // Where a world point lands in a `width` x `height` window (pixels, origin top-left) and how far in
    // front of the camera it is; false behind the near plane or beyond the far one.
    bool worldToScreen(Vec3 world, float width, float height, Vec3& screenAndDepth) const;
    // Pixels one world unit spans at `depth` in a window `height` pixels tall.
    float pixelsPerUnitAt(float depth, float height) const;
};

class Light : public Component {
public:
    enum class Type { Directional, Point, Spot };
    Type type = Type::Point;
    Color color{1, 1, 1};
    float intensity = 1.f;
    float range = 10.f;
    float spotAngle = 30.f;  // degrees, full cone
    bool shadows = false;
    // Share of this light a shadow blocks (the sun's shadow map): below 1, light scattered by the sky
    // and the air still reaches shadowed ground.
    float shadowStrength = 1.f;
};

}  // namespace engine
