#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/core/Form.h"
#include "server/core/Wire.h"

namespace {

bool framingFree(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f || c == '#' || c == '^' || c == '?' || c == '|' || c == '%' || c == '&')
            return false;
    return true;
}

}  // namespace

// Any bytes as a form body a player posts: the server reads it with its form parser and checks each
// field it uses. Whatever a check accepts holds no separator or control character.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const server::Form form = server::Form::parse(body);
    // Every field the server reads.
    static const char* const kFields[] = {"Request", "Login", "Password", "UserID", "RoomID", "ONLINEDATA"};
    for (const char* field : kFields) {
        const std::string name = field;
        const std::string value = form.value(name);
        if (server::wire::validLogin(value) && (value.size() < 4 || value.size() > 64 || !framingFree(value)))
            __builtin_trap();
        if (server::wire::validPassword(value) && (value.size() != 32 || !framingFree(value)))
            __builtin_trap();
        if (server::wire::validRoomKey(value) && (value.empty() || value.size() > 32 || !framingFree(value)))
            __builtin_trap();
        if (const auto id = server::wire::parseUserId(value);
            id && (*id < 1 || value.find_first_not_of("0123456789") != std::string::npos))
            __builtin_trap();
        std::string why;
        if (name == "ONLINEDATA") {
            if (const auto report = server::wire::parseReport(value, 64, why)) {
                if (value.find_first_of("#^?") != std::string::npos) __builtin_trap();
                server::wire::joinState(report->changes);
            }
        }
    }
    return 0;
}
