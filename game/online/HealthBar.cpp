/*
 * Shows the bar on each health report and restarts the timer that hides it.
 */
#include "game/online/HealthBar.h"

#include <algorithm>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/Widgets.h"

void HealthBar::SetHealth(int32_t health, int32_t maxHealth) {
    // 30 of 120 fills a quarter; a maximum of 0 gives an empty bar instead of a division by zero.
    const float fill = maxHealth > 0 ? static_cast<float>(health) / static_cast<float>(maxHealth) : 0.f;
    if (_heatlhBar) _heatlhBar->fillAmount = std::clamp(fill, 0.f, 1.f);
    if (_healthT) _healthT->text = std::to_string(health);
    if (container) container->setActive(true);
    // Otherwise an earlier timer would hide the bar too soon.
    hideDelay.stop();
    hideDelay = startRoutine(hideAfter(health == maxHealth ? hideDelaySec / 1.5f : hideDelaySec));
}

engine::Routine HealthBar::hideAfter(float seconds) {
    co_await engine::WaitSeconds{seconds};
    if (container) container->setActive(false);
    hideDelay = {};
}
