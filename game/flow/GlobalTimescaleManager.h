#pragma once
#include "engine/core/Statics.h"

// The shared switch of the global time scale: zero (paused), slow motion and normal.
class GlobalTimescaleManager {
public:
    static engine::Static<bool> isZero;
    static engine::Static<bool> isSlowMoted;

    static void SetTimeScaleToZero();
    static void SetTimeScaleToNormal();
    static void SetSlowMotion();
};
