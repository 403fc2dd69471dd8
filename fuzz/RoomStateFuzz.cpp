#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/online/OnlineTexts.h"

// Any bytes as a room state: the reader gives all pairs or none, every pair has a name, and no name or
// value holds a separator of the text it came from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static std::vector<online::StatePair> pairs;
    static std::string error;
    const bool ok = online::parseRoomState(text, pairs, error);
    if (!ok && !pairs.empty()) __builtin_trap();
    if (!ok && error.empty()) __builtin_trap();
    for (const online::StatePair& p : pairs) {
        if (p.name.empty()) __builtin_trap();
        if (p.name.find_first_of("|&") != std::string_view::npos) __builtin_trap();
        if (p.value.find_first_of("|&") != std::string_view::npos) __builtin_trap();
    }
    return 0;
}
