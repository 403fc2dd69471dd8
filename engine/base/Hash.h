#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// XXH3-128 of the bytes as 32 lowercase hex digits in canonical (big-endian) order.
std::string hash128Hex(std::string_view utf8);

// Two lowercase hex digits per byte, in order.
std::string toHex(std::span<const uint8_t> bytes);

}  // namespace engine
