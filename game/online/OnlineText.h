#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small helpers for the server's text answers, which are untrusted input.
namespace online_text {

// Every piece between separators, empty ones included ("a??b" gives three).
std::vector<std::string_view> split(std::string_view text, char sep);

// A whole decimal int32 with an optional sign; nothing else (no spaces, no trailing bytes).
std::optional<int32_t> parseInt32(std::string_view text);

// Server text made safe for one log line: control bytes escaped, cut after `maxBytes`.
std::string printable(std::string_view text, size_t maxBytes = 256);

// Shortest text that reads back as the same float ("0.05", "20").
std::string formatFloat(float v);

}  // namespace online_text
