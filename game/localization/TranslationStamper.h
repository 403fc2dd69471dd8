#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace TavixTranslation {

struct StampResult {
    std::vector<std::string> stamped;   // "hub/DE.txt hub.close", one per line stamped
    std::vector<std::string> problems;  // lines left unstamped, and files that could not be written
};

// Stamps every line a translator marked "-" (translated, not stamped yet) with the hash of the current
// English text of its key, in each language's file of `dir` and of its area folders. A line that already
// has a stamp is left alone, so a stale translation stays reported until its translator marks it again.
// Comments, order and every other byte of the files stay as they were.
StampResult stampTranslationFiles(const std::filesystem::path& dir);

}  // namespace TavixTranslation
