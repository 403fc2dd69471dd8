/*
 * Applies quality levels while keeping the shadow map size in use apart from the size the current
 * level asks for, so a level change can put off the resize. setLevel decides when the size is
 * taken over, and renderQuality hands out the size in use.
 */
#include "engine/render/RenderSettings.h"

#include <algorithm>

#include "engine/core/World.h"

namespace engine {

RenderSettings& RenderSettings::current() {
    return World::current().renderSettings();
}

void QualitySettings::setLevel(int l, bool applyExpensiveChanges) {
    // With no levels the upper bound is held at 0, as clamp needs a range that is not reversed.
    level = std::clamp(l, 0, std::max(0, count() - 1));
    const QualityLevel* q = currentLevel();
    if (!q) return;
    // A first shadow map is taken at once, as there is none to keep: Medium to High goes from 0 to
    // 2048. High to Low without expensive changes keeps 2048, and the change stays pending.
    if (applyExpensiveChanges || (q->render.shadows && shadowMapSize_ == 0))
        shadowMapSize_ = q->render.shadows ? q->render.shadowMapSize : 0;
}

const QualityLevel* QualitySettings::currentLevel() const {
    if (levels.empty()) return nullptr;
    return &levels[static_cast<size_t>(std::clamp(level, 0, count() - 1))];
}

bool QualitySettings::expensiveChangesPending() const {
    const QualityLevel* q = currentLevel();
    return q && shadowMapSize_ != (q->render.shadows ? q->render.shadowMapSize : 0);
}

RenderQuality QualitySettings::renderQuality() const {
    const QualityLevel* q = currentLevel();
    RenderQuality r = q ? q->render : RenderQuality{};
    r.shadowMapSize = shadowMapSize_;
    if (r.shadows && r.shadowMapSize == 0) r.shadowMapSize = q->render.shadowMapSize;
    return r;
}

std::vector<QualityLevel> QualitySettings::defaultLevels() {
    return {
        {"Low", {.perPixelLighting = false}, 0.f},
        {"Medium", {.perPixelLighting = true}, 0.f},
        {"High",
         {.perPixelLighting = true,
          .specular = true,
          .shadows = true,
          .softShadows = true,
          .shadowMapSize = 2048},
         80.f},
    };
}

QualitySettings& QualitySettings::current() {
    return World::current().quality();
}

}  // namespace engine
