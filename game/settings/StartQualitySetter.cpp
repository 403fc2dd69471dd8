#include "game/settings/StartQualitySetter.h"

#include "engine/render/RenderSettings.h"
#include "game/settings/SavedQuality.h"

void StartQualitySetter::start() {
    engine::QualitySettings& q = engine::QualitySettings::current();
    const int level = savedQualityLevel();
    if (level != q.level) q.setLevel(level, true);
    engine::Object::destroy(this);
}
