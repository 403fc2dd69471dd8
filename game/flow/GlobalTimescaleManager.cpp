/*
 * Sets the engine's time scale and keeps two flags in step with it, at most one of them set.
 */
#include "game/flow/GlobalTimescaleManager.h"

#include "engine/core/Time.h"

engine::Static<bool> GlobalTimescaleManager::isZero{false};
engine::Static<bool> GlobalTimescaleManager::isSlowMoted{false};

void GlobalTimescaleManager::SetTimeScaleToZero() {
    engine::Time::setTimeScale(0.f);
    isZero = true;
    isSlowMoted = false;
}

void GlobalTimescaleManager::SetTimeScaleToNormal() {
    engine::Time::setTimeScale(1.f);
    isZero = false;
    isSlowMoted = false;
}

// A toggle: the second call returns to normal. It does nothing while time stands still, so it
// cannot undo a pause.
void GlobalTimescaleManager::SetSlowMotion() {
    if (isZero) return;
    if (isSlowMoted) {
        SetTimeScaleToNormal();
        return;
    }
    engine::Time::setTimeScale(0.3f);
    isSlowMoted = true;
}
