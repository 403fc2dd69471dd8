/*
 * Flashes two lights from one endless routine whose handle, cycle_, tells whether it runs. Dark
 * means range and intensity 0; the light objects themselves are not deactivated here.
 */
#include "game/missions/PoliceDetecter.h"

#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"

void PoliceDetecter::start() {
    // A cycle started before the bar's own start (by its car) keeps running.
    if (!flashing()) StopLights();
}

void PoliceDetecter::set(const engine::Ref<engine::GameObject>& carrier, float range, float intensity) {
    // A missing carrier or one without a light is skipped, so a bar with one light still cycles.
    if (!carrier) return;
    if (auto* l = carrier->getComponent<engine::Light>()) {
        l->range = range;
        l->intensity = intensity;
    }
}

void PoliceDetecter::StopLights() {
    set(lightRed, 0.f, 0.f);
    set(lightBlue, 0.f, 0.f);
    phase_ = 0;
}

void PoliceDetecter::StopLightning() {
    cycle_.stop();
    StopLights();
}

void PoliceDetecter::NewLightning() {
    // Otherwise two cycles would write to the same lights out of step.
    cycle_.stop();
    cycle_ = startRoutine(cycle());
}

engine::Routine PoliceDetecter::cycle() {
    for (;;) {
        set(lightRed, 0.1f, 0.7f);
        set(lightBlue, 5.f, 4.f);
        phase_ = 1;
        co_await engine::WaitSeconds{kPhaseSeconds};
        set(lightRed, 7.f, 1.8f);
        set(lightBlue, 0.1f, 0.7f);
        phase_ = 2;
        co_await engine::WaitSeconds{kPhaseSeconds};
    }
}
