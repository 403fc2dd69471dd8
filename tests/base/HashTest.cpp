/*
 * Compares the hex text of the 128-bit hash with one fixed value and with the library's own
 * result, and checks the byte-to-hex helper separately.
 */
#include "engine/base/Hash.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdio>

namespace {

// Formats the 128-bit value directly from its halves, independent of the canonical-form path.
std::string referenceHex(std::string_view bytes) {
    const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
    // Two halves of 16 digits and the terminator; the zero padding keeps a half with leading zeros
    // at full width.
    char buf[33];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(h.high64),
                  static_cast<unsigned long long>(h.low64));
    return buf;
}

TEST(HashTest, KnownValueForAbc) {
    EXPECT_EQ(engine::hash128Hex("abc"), "06b05ab6733a618578af5f94892f3950");
}

TEST(HashTest, MatchesLibraryHighThenLow) {
    // The literal is split before "e" because a hex escape would swallow that letter as another
    // digit. The explicit length 10 keeps the bytes after the NUL. 300 bytes goes past the 240 up
    // to which XXH3 uses its short-input paths.
    const std::string cases[] = {"",
                                 "Gr\xc3\xbc\xc3\x9f"
                                 "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x9a\x97",
                                 std::string("nul\0inside", 10), std::string(300, 'x')};
    for (const std::string& input : cases) {
        const std::string hex = engine::hash128Hex(input);
        EXPECT_EQ(hex, referenceHex(input)) << "input size " << input.size();
        EXPECT_EQ(hex.size(), 32u);
    }
}

TEST(HashTest, ToHexKeepsLeadingZeros) {
    const uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(engine::toHex(bytes), "000fa0ff");
}

}  // namespace
