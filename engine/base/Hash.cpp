/*
 * Hashes bytes with XXH3 and writes bytes as hex text; the hash passes through the canonical form,
 * so its digits do not depend on the machine's byte order.
 */
#include "engine/base/Hash.h"

#include <xxhash.h>

namespace engine {

std::string hash128Hex(std::string_view utf8) {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(utf8.data(), utf8.size()));
    return toHex(canonical.digest);
}

std::string toHex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        // High nibble first, so 0x3f becomes "3f".
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

}  // namespace engine
