// The layering test: checks every source file of the repository against the layer table in
// ARCHITECTURE.md and for header include cycles. Usage: layer_check REPOSITORY_ROOT
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/layering/LayerRules.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Build trees (wherever they are), hidden folders and the fuzz corpora hold no sources of ours.
bool skipped(const fs::path& root, const fs::path& rel) {
    const std::string first = rel.begin()->string();
    return first.starts_with('.') || first.starts_with("build") || rel.string().starts_with("fuzz/corpus") ||
           fs::exists(root / rel / "CMakeCache.txt");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: layer_check REPOSITORY_ROOT\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<std::string> errors;
    const auto table = layering::parseTable(readAll(root / "ARCHITECTURE.md"), errors);
    if (!table) {
        for (const auto& e : errors) std::cerr << e << "\n";
        return 1;
    }
    layering::Sources sources;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = fs::relative(it->path(), root);
        if (it->is_directory() && skipped(root, rel)) {
            it.disable_recursion_pending();
            continue;
        }
        const auto ext = it->path().extension();
        if (it->is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".hpp"))
            sources[rel.generic_string()] = readAll(it->path());
    }
    const auto breaches = layering::check(*table, sources);
    for (const auto& b : breaches) std::cerr << b << "\n";
    std::cerr << sources.size() << " files checked, " << breaches.size() << " breaches\n";
    return breaches.empty() ? 0 : 1;
}
