#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/core/Wire.h"

// Any bytes as a player's report: the server accepts only what parses and never lets a separator of
// the room data through.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    if (server::wire::parseReport(text, 64, why)) {
        if (text.find_first_of("#^?") != std::string_view::npos) __builtin_trap();
    }
    server::wire::parseChanges(text, why);
    server::wire::parseUserId(text);
    return 0;
}
