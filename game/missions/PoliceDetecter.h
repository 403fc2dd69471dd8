#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Light;
}

// A police light bar: one red and one blue light that alternate every 0.7 s of game time while the
// flashing cycle runs (a paused game freezes them in their phase). Dark until a cycle is started.
class PoliceDetecter : public engine::Component {
public:
    engine::Ref<engine::GameObject> lightRed;   // carries the red point light
    engine::Ref<engine::GameObject> lightBlue;  // carries the blue point light

    static constexpr double kPhaseSeconds = 0.7;

    // Starts the endless cycle (blue first), replacing one that runs.
    void NewLightning();
    // Darkens both lights; a running cycle goes on at its next phase.
    void StopLights();
    // Ends the cycle and darkens the lights.
    void StopLightning();

    bool flashing() const { return cycle_.running(); }
    // 0 dark, 1 blue phase, 2 red phase.
    int phase() const { return phase_; }

    void start() override;

private:
    engine::Routine cycle();
    void set(const engine::Ref<engine::GameObject>& carrier, float range, float intensity);

    engine::RoutineHandle cycle_;
    int phase_ = 0;
};
