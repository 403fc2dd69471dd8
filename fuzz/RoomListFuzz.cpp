#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/online/OnlineTexts.h"

// Any bytes as a room list answer: counts are never negative and never exceed the separators that
// could make them; room names stop at the first ".", "/" or "&".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static std::vector<online::RoomCount> rooms;
    online::parseRoomList(text, rooms);
    for (const online::RoomCount& r : rooms) {
        if (r.players < 0 || static_cast<size_t>(r.players) > size) __builtin_trap();
        if (r.name.find_first_of("./&") != std::string_view::npos) __builtin_trap();
    }
    online::NetConfig config;
    online::parseNetConfig(text, config);
    return 0;
}
