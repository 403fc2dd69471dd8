#include "engine/render/RenderSettings.h"

#include <algorithm>

#include "engine/core/World.h"

namespace engine {

RenderSettings& RenderSettings::current() {
    return World::current().renderSettings();
}

void QualitySettings::setLevel(int l) {
    level = std::clamp(l, 0, std::max(0, count() - 1));
}

QualitySettings& QualitySettings::current() {
    return World::current().quality();
}

}  // namespace engine
