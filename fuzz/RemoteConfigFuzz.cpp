#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/Log.h"
#include "game/services/RemoteConfig.h"

// Any bytes as the "RemoteConfig" answer text: a refused answer leaves the loaded values as they were,
// an accepted one holds only entries within the limits, and reading any key never fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Log::setStderr(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RemoteConfig::Values before = RemoteConfig::All();
    const bool applied = RemoteConfig::Apply(text);
    if (!applied && RemoteConfig::All() != before) std::abort();
    if (applied != RemoteConfig::Parse(text).has_value()) std::abort();
    if (RemoteConfig::All().size() > RemoteConfig::kMaxEntries) std::abort();
    for (const auto& [key, value] : RemoteConfig::All()) {
        if (key.empty() || key.size() > RemoteConfig::kMaxKeyBytes ||
            value.size() > RemoteConfig::kMaxValueBytes)
            std::abort();
        for (char c : value)
            if (c == '&' || c == '?' || c < 0x20 || c > 0x7E) std::abort();
        (void)RemoteConfig::GetInt(key, 0);
    }
    (void)RemoteConfig::GetString(std::string(text.substr(0, 16)), "");
    return 0;
}
