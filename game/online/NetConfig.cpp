/*
 * Replaces the session's timing values from one server answer of "%" pieces. Setup first stores
 * what it parsed and clamps afterwards, so unreadable and extreme numbers end up within the same
 * limits. An answer with fewer than three pieces changes nothing.
 */
#include "game/online/NetConfig.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "game/online/OnlineText.h"

engine::Static<float> NetConfig::ReportingDelay(2.f);
engine::Static<int32_t> NetConfig::TransformTicks(12);
engine::Static<int32_t> NetConfig::BufferingMult(2);

void NetConfig::Setup(std::string_view answer) {
    using namespace online_text;
    const auto pieces = split(answer, '%');
    if (pieces.size() < 3) {
        engine::Log::error("Cannot setup from str:" + printable(answer));
        return;
    }
    engine::Log::message("Net config: " + printable(answer));
    // An unreadable period keeps the previous delay, whereas the other two fall to 0 and are
    // raised to 1 below: "x%y%9" keeps the delay, sets ticks to 1 and buffering to 5.
    if (auto ms = parseInt32(pieces[0])) ReportingDelay = static_cast<float>(*ms) / 1000.f;
    TransformTicks = parseInt32(pieces[1]).value_or(0);
    BufferingMult = parseInt32(pieces[2]).value_or(0);

    const float delay = ReportingDelay;
    if (delay < 0.05f || delay > 20.f) {
        ReportingDelay = std::clamp(delay, 0.05f, 20.f);
        engine::Log::message("Clamp ReportingDelay to:" + formatFloat(ReportingDelay));
    }
    if (TransformTicks < 1 || TransformTicks > 30) {
        TransformTicks = std::clamp<int32_t>(TransformTicks, 1, 30);
        engine::Log::message("Clamp TransformTicks to:" + std::to_string(TransformTicks.get()));
    }
    if (BufferingMult < 1 || BufferingMult > 5) {
        BufferingMult = std::clamp<int32_t>(BufferingMult, 1, 5);
        engine::Log::message("Clamp BufferingMult to:" + std::to_string(BufferingMult.get()));
    }
}
