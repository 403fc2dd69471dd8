#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/app/InputRecording.h"
#include "engine/base/Log.h"

// Any bytes as an input recording: bad lines are logged and counted, good ones feed the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Log::setStderr(false), true);
    (void)quiet;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    engine::InputReplay replay;
    replay.parse(in, "fuzz");
    engine::InputState state;
    for (uint64_t f = 0; f <= replay.lastFrame() && f < 64; ++f) {
        replay.feed(f, state);
        state.beginFrame(replay.stepFor(f).value_or(1 / 60.f));
        for (const std::string& name : replay.clicksFor(f)) (void)name.size();
    }
    return 0;
}
