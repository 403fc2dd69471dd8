#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/online/OnlineTexts.h"
#include "server/core/MemoryRoomStore.h"
#include "server/core/Wire.h"

// Any bytes as a run of players' reports to one room, a line each (the first byte picks which of four
// players sends it): what the server accepts it keeps and relays, and every record of the room data it
// answers reads on the other players' side with a nickname and ticks that parse; the nickname it
// keeps is one the game's log-in reader takes. A tick the client
// skips for its bounds on a city's size is allowed; one it cannot read at all is not.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Clock = server::RoomStore::Clock;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    server::MemoryRoomStore store(server::RoomStore::Settings{});
    Clock::time_point now{};
    bool joined[4] = {};
    std::string why, roomData, error;
    static online::RoomDataAnswer answer;
    static online::TickData tick;
    static std::vector<online::StatePair> state;
    while (!in.empty()) {
        const size_t eol = in.find('\n');
        std::string_view line = in.substr(0, eol);
        in = eol == std::string_view::npos ? std::string_view() : in.substr(eol + 1);
        if (line.empty()) continue;
        const int player = static_cast<unsigned char>(line[0]) % 4;
        now += std::chrono::milliseconds(100);
        const auto report = server::wire::parseReport(line.substr(1), 30, why);
        if (!report) continue;
        // The server keeps the nickname and answers it at the next log-in, whose reader refuses these.
        const std::string& nick = report->profile.nickname;
        if (nick.empty() || nick.size() > 32) __builtin_trap();
        for (unsigned char c : nick)
            if (c < 0x20 || c == 0x7f ||
                std::string_view("|#/?!@& %^*").find(static_cast<char>(c)) != std::string_view::npos)
                __builtin_trap();
        if (!joined[player]) {
            store.join("room", player + 1, "p" + std::to_string(player), now);
            joined[player] = true;
        }
        roomData.clear();
        if (store.report("room", player + 1, *report, now, roomData) !=
            server::RoomStore::ReportResult::Applied)
            continue;
        online::parseRoomData(roomData, answer);
        if (answer.hasState && !online::parseRoomState(answer.state, state, error)) __builtin_trap();
        for (const online::PlayerRecord& r : answer.records) {
            if (!r.valid) __builtin_trap();
            const bool full = report->poseSize == 7;
            online::forEachPiece(r.ticks, '/', [&](std::string_view t) {
                if (online::parseTick(t, full, tick, error) == online::TickResult::Bad &&
                    error.find("out of range") == std::string::npos &&
                    error.find("in range") == std::string::npos)
                    __builtin_trap();
            });
        }
    }
    return 0;
}
