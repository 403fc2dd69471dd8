#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Ref.h"
#include "engine/render/RenderFrame.h"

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

// One graphics quality level: what the renderer spends and how far shadows reach.
struct QualityLevel {
    std::string name;
    RenderQuality render;
    float shadowDistance = 0.f;  // from the camera; only with render.shadows
};

// Graphics quality levels, global to the run (not reset by scene loads). Level 0 is the cheapest.
// Changing the level is cheap unless it rebuilds GPU resources (the shadow map's size): a switch
// without the expensive changes keeps the shadow map as it is, so a click in a menu never stalls a
// frame to reallocate it; a level with shadows always gets a map, at its own size when none is kept.
struct QualitySettings {
    std::vector<QualityLevel> levels = defaultLevels();
    int level = 1;

    int count() const { return static_cast<int>(levels.size()); }
    // Clamped into the list (an empty list leaves level 0).
    void setLevel(int l, bool applyExpensiveChanges = true);
    const QualityLevel* currentLevel() const;
    // The current level's renderer settings, with the shadow map size in effect.
    RenderQuality renderQuality() const;
    int shadowMapSizeInEffect() const { return shadowMapSize_; }
    // A cheap switch left GPU resources that do not match the current level.
    bool expensiveChangesPending() const;

    // Low: per-vertex light, no shadows. Medium: per-pixel light. High: per-pixel light with
    // highlights and soft sun shadows.
    static std::vector<QualityLevel> defaultLevels();
    static QualitySettings& current();

private:
    int shadowMapSize_ = 0;
};

}  // namespace engine
