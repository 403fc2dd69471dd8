#include "game/settings/StartQualitySetter.h"

#include "engine/render/RenderSettings.h"
#include "game/settings/SavedQuality.h"

void StartQualitySetter::start() {
    engine::QualitySettings& q = engine::QualitySettings::current();
    const int level = savedQualityLevel();
    // Also at the same level when a cheap switch in the last scene left the shadow map as it was.
    if (level != q.level || q.expensiveChangesPending()) q.setLevel(level, true);
    engine::Object::destroy(this);
}
