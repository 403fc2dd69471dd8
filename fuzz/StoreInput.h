#pragma once
#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace fuzz {

// The bytes a store-file target writes to disk. An input starting with "s" is a sealed body: the
// header and a valid end line (record count, checksum) are added around the rest, so the fuzzer gets
// past the checksum into record decoding; any other input is the file as it stands.
inline std::string storeFileBytes(const uint8_t* data, size_t size, std::string_view header) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    if (!in.starts_with('s')) return std::string(in);
    std::string body(in.substr(1));
    if (!body.empty() && body.back() != '\n') body += '\n';
    size_t lines = 0;
    for (char c : body) lines += c == '\n';
    std::string out(header);
    out += '\n';
    out += body;
    XXH64_canonical_t canonical;
    XXH64_canonicalFromHash(&canonical, XXH3_64bits(out.data(), out.size()));
    char hex[17];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", canonical.digest[i]);
    out += "end\t" + std::to_string(lines) + "\t" + std::string(hex, 16) + "\n";
    return out;
}

}  // namespace fuzz
