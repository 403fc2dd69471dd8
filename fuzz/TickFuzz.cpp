/*
 * Sends one input through the tick reader and ends the run if it is refused. The numbers of an
 * accepted tick are checked against their limits, then rendered to text in the same form, full or
 * short, and parsed again. The second tick must match in ID, position and the angles that form
 * carries; velocity is range-checked but not written back.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/online/OnlineTexts.h"

// Any bytes as another player's tick string: a tick the reader accepts holds only numbers in range,
// and writing its numbers back and reading them again gives the same tick.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static online::TickData t, again;
    static std::string error, rewritten;
    // The low bit of the first byte picks the form, and that byte stays part of the text: '1'
    // (0x31) reads as full, '2' (0x32) as short.
    const bool full = size > 0 && (data[0] & 1);
    if (online::parseTick(text, full, t, error) != online::TickResult::Ok) return 0;
    for (int32_t p : t.position)
        if (p < -online::kMaxPositionHundredths || p > online::kMaxPositionHundredths) __builtin_trap();
    for (int32_t a : t.angles)
        if (a < -online::kMaxAngleHundredths || a > online::kMaxAngleHundredths) __builtin_trap();
    for (int32_t v : t.velocity)
        if (v < -online::kMaxVelocityHundredths || v > online::kMaxVelocityHundredths) __builtin_trap();

    rewritten.clear();
    online::appendInt(rewritten, t.tickID);
    for (int32_t p : t.position) {
        rewritten += '|';
        online::appendInt(rewritten, p);
    }
    const int angles = full ? 3 : 1;
    // The short form carries a single angle, index 1, so only that one is written here and
    // compared below.
    for (int i = 0; i < angles; ++i) {
        rewritten += '|';
        online::appendInt(rewritten, full ? t.angles[static_cast<size_t>(i)] : t.angles[1]);
    }
    rewritten += '_';
    if (online::parseTick(rewritten, full, again, error) != online::TickResult::Ok) __builtin_trap();
    if (again.tickID != t.tickID || again.position != t.position) __builtin_trap();
    if (full ? again.angles != t.angles : again.angles[1] != t.angles[1]) __builtin_trap();
    return 0;
}
