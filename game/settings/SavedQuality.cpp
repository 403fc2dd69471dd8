/*
 * Checks the saved quality level against the engine's level count before anyone uses it.
 */
#include "game/settings/SavedQuality.h"

#include <algorithm>
#include <string>

#include "engine/base/Log.h"
#include "engine/render/RenderSettings.h"
#include "game/flow/SavedData.h"

int savedQualityLevel() {
    const engine::QualitySettings& q = engine::QualitySettings::current();
    const int saved = saved::Quality.getOr(q.level);
    // Stays at 0 for an empty level list, since clamp needs an upper bound not below the lower.
    // With 3 levels, a saved 5 becomes 2.
    const int top = std::max(q.count() - 1, 0);
    if (saved >= 0 && saved <= top) return saved;
    const int used = std::clamp(saved, 0, top);
    engine::Log::error("Saved quality " + std::to_string(saved) + " is not a level of this game (0.." +
                       std::to_string(top) + "); using " + std::to_string(used));
    return used;
}
