#pragma once
#include <cstdint>
#include <string_view>

#include "engine/core/Statics.h"

// The network configuration the server sends in its "Config" answer. Static, so it carries over scene
// loads; the online session reads it (its `ReportingDelay`, `TransformTicks` and `BufferingMult`).
struct NetConfig {
    static engine::Static<float> ReportingDelay;    // seconds between reports
    static engine::Static<int32_t> TransformTicks;  // samples per report
    static engine::Static<int32_t> BufferingMult;   // reports' worth of samples buffered per remote car

    // "<period ms>%<ticks>%<buffering>", each value clamped to its range with a log line.
    static void Setup(std::string_view answer);
};
