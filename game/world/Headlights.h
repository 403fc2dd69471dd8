#pragma once
#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Camera;
class Light;
}  // namespace engine

// A car's headlights: a wide spot light ahead of the car, dipped a little, lit while the scene's night
// is on (the lamps' own glow comes from their emissive material).
class Headlights : public engine::Component {
public:
    engine::Vec3 offset{0.f, 0.7f, 2.3f};  // the lamps, in the car's space
    float range = 45.f;
    float intensity = 2.6f;
    float spotAngle = 75.f;
    float dipDegrees = 7.f;
    // Lit only within this distance of the main camera (0: at any distance): a street full of traffic
    // lights the road where the player looks without paying for beams nobody sees.
    float litWithin = 0.f;

    engine::Light* light() const { return light_.get(); }

    void awake() override;
    void update() override;

private:
    engine::Ref<engine::Light> light_;
    // The camera the distance is taken to, looked up again now and then (finding it walks the world).
    engine::Ref<engine::Camera> camera_;
    float cameraAge_ = 0.f;
};
