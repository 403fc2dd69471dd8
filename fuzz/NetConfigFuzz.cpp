#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/base/Log.h"
#include "game/online/NetConfig.h"

// Any bytes as the "Config" answer text: the values always end inside their ranges.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Log::setStderr(false), true);
    (void)quiet;
    NetConfig::Setup(std::string_view(reinterpret_cast<const char*>(data), size));
    const float delay = NetConfig::ReportingDelay;
    if (!(delay >= 0.05f && delay <= 20.f) || NetConfig::TransformTicks < 1 ||
        NetConfig::TransformTicks > 30 || NetConfig::BufferingMult < 1 || NetConfig::BufferingMult > 5)
        std::abort();
    return 0;
}
