#pragma once
#include <cstdint>

namespace engine {

// The clocks of the running world. Time is an input: the app loop passes each frame's real seconds to
// `World::tick`, which advances these; nothing inside a frame reads the wall clock.
struct Clock {
    double time = 0;                     // scaled game seconds since start
    double unscaledTime = 0;             // real seconds since start
    float deltaTime = 0;                 // scaled seconds of this frame (the fixed step inside physics steps)
    float unscaledDeltaTime = 0;         // real seconds of this frame
    float timeScale = 1;                 // 0 stops scaled time, scaled waits and physics
    float fixedDeltaTime = 1.f / 120.f;  // game seconds per physics step (120 Hz)
    float maximumDeltaTime = 1.f / 3.f;  // cap on the scaled time one frame may feed to physics
    double fixedTime = 0;
    double fixedAccumulator = 0;
    uint64_t frameCount = 0;
    uint64_t fixedStepCount = 0;
    bool inFixedStep = false;
};

// Static access to the current world's clock, for components.
class Time {
public:
    static double time();
    static double unscaledTime();
    static float deltaTime();
    static float unscaledDeltaTime();
    static float timeScale();
    static void setTimeScale(float s);  // clamped to >= 0
    static float fixedDeltaTime();
    static void setFixedDeltaTime(float s);
    static uint64_t frameCount();
};

}  // namespace engine
