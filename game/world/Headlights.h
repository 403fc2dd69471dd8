#pragma once
#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Light;
}

// A car's headlights: a wide spot light ahead of the car, dipped a little, lit while the scene's night
// is on (the lamps' own glow comes from their emissive material).
class Headlights : public engine::Component {
public:
    engine::Vec3 offset{0.f, 0.7f, 2.3f};  // the lamps, in the car's space
    float range = 45.f;
    float intensity = 2.6f;
    float spotAngle = 75.f;
    float dipDegrees = 7.f;

    engine::Light* light() const { return light_.get(); }

    void awake() override;
    void update() override;

private:
    engine::Ref<engine::Light> light_;
};
