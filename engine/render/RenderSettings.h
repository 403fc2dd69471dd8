#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class Material;
class Light;

// The look of the active scene: fog, three-colour ambient light, skybox and sun. Reset to these
// defaults whenever a scene loads; the scene's code sets its own.
struct RenderSettings {
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.5f};
    float fogStartDistance = 0.f;
    float fogEndDistance = 300.f;
    Color ambientSkyColor{0.55f, 0.6f, 0.7f};
    Color ambientEquatorColor{0.4f, 0.4f, 0.4f};
    Color ambientGroundColor{0.2f, 0.18f, 0.15f};
    float ambientIntensity = 1.f;
    std::shared_ptr<Material> skybox;
    Ref<Light> sun;  // the directional light that lights the scene; the brightest one when null

    static RenderSettings& current();
};

// Graphics quality levels, global to the run (not reset by scene loads).
struct QualitySettings {
    std::vector<std::string> names{"Low", "Medium", "High"};
    int level = 1;

    int count() const { return static_cast<int>(names.size()); }
    void setLevel(int l);  // clamped into the list
    static QualitySettings& current();
};

}  // namespace engine
