#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/online/OnlineTexts.h"

// Any bytes as a room-data answer: every view the reader hands back lies inside the answer, a record
// it calls valid has a nickname, and its ticks read without fault.
namespace {
bool inside(std::string_view part, std::string_view whole) {
    return part.empty() ||
           (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string payload(reinterpret_cast<const char*>(data), size);
    static online::RoomDataAnswer answer;
    static online::TickData tick;
    static std::string error;
    online::parseRoomData(payload, answer);
    if (!inside(answer.state, payload)) __builtin_trap();
    if (answer.records.size() > answer.recordsInAnswer) __builtin_trap();
    for (const online::PlayerRecord& r : answer.records) {
        if (!inside(r.text, payload) || !inside(r.nickname, payload) || !inside(r.ticks, payload))
            __builtin_trap();
        if (r.text.size() < 8) __builtin_trap();
        if (!r.valid) continue;
        if (r.nickname.empty() || r.userID < 0) __builtin_trap();
        for (bool full : {false, true})
            online::forEachPiece(r.ticks, '/',
                                 [&](std::string_view t) { online::parseTick(t, full, tick, error); });
    }
    return 0;
}
