#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Statics.h"

// The remote configuration the game server hands out: a few named values, kept for the run. Nothing reads
// them yet; features that want to be tuned from the server read them by name, with their own default.
class RemoteConfig {
public:
    static constexpr size_t kMaxAnswerBytes = 4096;
    static constexpr size_t kMaxEntries = 64;
    static constexpr size_t kMaxKeyBytes = 40;
    static constexpr size_t kMaxValueBytes = 200;

    using Values = std::map<std::string, std::string, std::less<>>;

    // "key=value&key=value...": keys of letters, digits, '_', '.' and '-'; values of printable ASCII
    // without '&' and '?'; no key twice. An empty answer is an empty configuration. nullopt (with the
    // reason in `why`) for anything else.
    static std::optional<Values> Parse(std::string_view answer, std::string* why = nullptr);
    // Takes a well-formed answer as the run's configuration; a malformed one is logged and ignored, and
    // the values loaded before stay.
    static bool Apply(std::string_view answer);

    static bool Loaded() { return loaded_.get(); }
    static const Values& All() { return values_.get(); }
    static std::string GetString(std::string_view key, std::string def);
    // The value as a whole decimal number in int32 range; `def` when absent or not one.
    static int32_t GetInt(std::string_view key, int32_t def);

private:
    static engine::Static<Values> values_;
    static engine::Static<bool> loaded_;
};
