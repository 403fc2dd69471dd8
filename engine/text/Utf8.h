#pragma once
#include <string>
#include <string_view>

namespace engine::text {

// Decodes UTF-8; every malformed, overlong, surrogate or out-of-range sequence becomes one U+FFFD and
// decoding resumes at the next byte, so broken input still draws (as replacement characters).
std::u32string decodeUtf8(std::string_view s);
std::string encodeUtf8(std::u32string_view s);

}  // namespace engine::text
