#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace TavixTranslation {

// The machine-translation service's wire: GET
// <base>/translate_a/single?client=gtx&sl=auto&tl=<code>&dt=t&q=<text> answered by a nested array whose first
// element lists the translated segments.

// "*%*" stands for a line feed in a sent text; the service keeps it and it is turned back on the way in.
constexpr std::string_view kLineFeedMarker = "*%*";

// RFC 3986 percent-encoding of UTF-8 bytes: everything but A-Z a-z 0-9 - _ . ~ becomes %XX.
std::string percentEncode(std::string_view text);
// Line feeds (and CR LF pairs) become the marker.
std::string markLineFeeds(std::string_view text);
std::string unmarkLineFeeds(std::string_view text);
// The request URL; `base` is the endpoint without a trailing slash (one is dropped).
std::string requestUrl(std::string_view base, std::string_view serviceCode, std::string_view text);

struct Answer {
    bool ok = false;
    std::string text;   // every segment's translation joined, line-feed markers turned back
    std::string error;  // why not, for the log: never the whole body
};

// Reads an answer body. The body is parsed as the nested array it is (strings with their escapes,
// numbers, null, true, false, nested up to 32 deep); anything else, a body cut short, trailing bytes
// or a first element without a translated segment is an error.
Answer parseAnswer(std::string_view body);

// Cuts a batch answer at `separator`; each piece keeps its own spaces.
std::vector<std::string> splitBatch(std::string_view text, char separator);

// "{0}", "{1}"... of a text, sorted, with repeats: a translation must carry the same set.
std::vector<std::string> placeholders(std::string_view text);

// Line feeds trimmed from both ends, then spaces (the batch tool's trim).
std::string_view trimForSending(std::string_view text);

}  // namespace TavixTranslation
