#include "tests/layering/LayerRules.h"

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

namespace layering {
namespace {

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// A table entry is a folder or, for a single class pair, a path without its extension
// ("game/flow/SavedData" holds SavedData.h and SavedData.cpp).
bool inFolder(const std::string& path, const std::string& folder) {
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    const char next = path[folder.size()];
    return next == '/' || (next == '.' && path.find('/', folder.size()) == std::string::npos);
}

std::string dirOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "a/b/../c" -> "a/c"; empty when it climbs out of the root.
std::string normalise(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(path);
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return {};
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

bool isHeader(const std::string& path) {
    return path.ends_with(".h") || path.ends_with(".hpp");
}

struct Include {
    int line;
    std::string target;
};

// Quoted includes only: angle brackets name system and third-party headers.
std::vector<Include> includesOf(const std::string& text) {
    std::vector<Include> out;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] != '#') continue;
        i = line.find_first_not_of(" \t", i + 1);
        if (i == std::string::npos || line.compare(i, 7, "include") != 0) continue;
        const size_t open = line.find_first_not_of(" \t", i + 7);
        if (open == std::string::npos || line[open] != '"') continue;
        const size_t close = line.find('"', open + 1);
        if (close == std::string::npos) continue;
        out.push_back({n, line.substr(open + 1, close - open - 1)});
    }
    return out;
}

}  // namespace

std::optional<Table> parseTable(const std::string& markdown, std::vector<std::string>& errors) {
    std::istringstream in(markdown);
    std::string line;
    bool inBlock = false, found = false;
    Table table;
    std::map<std::string, size_t> byName;
    std::map<std::string, std::string> folderOwner;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (!inBlock) {
            if (line.rfind("```layers", 0) == 0) inBlock = found = true;
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            inBlock = false;
            continue;
        }
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        if (words(line).empty()) continue;
        const std::string where = "ARCHITECTURE.md:" + std::to_string(n) + ": ";
        const auto eq = line.find('=');
        const auto gt = line.find('>');
        const auto name = words(line.substr(0, eq));
        if (eq == std::string::npos || name.size() != 1 || (gt != std::string::npos && gt < eq)) {
            errors.push_back(where + "expected `name = folder... > lower...`");
            continue;
        }
        Layer layer{name[0], words(line.substr(eq + 1, gt == std::string::npos ? gt : gt - eq - 1)), {}};
        if (gt != std::string::npos) layer.below = words(line.substr(gt + 1));
        if (layer.folders.empty()) errors.push_back(where + "layer " + layer.name + " has no folder");
        if (byName.count(layer.name)) errors.push_back(where + "layer " + layer.name + " listed twice");
        for (const auto& b : layer.below)
            if (!byName.count(b))
                errors.push_back(where + "layer " + b + " is not listed above " + layer.name);
        for (auto& f : layer.folders) {
            while (f.ends_with('/')) f.pop_back();
            if (const auto [it, fresh] = folderOwner.emplace(f, layer.name); !fresh)
                errors.push_back(where + "folder " + f + " already belongs to " + it->second);
        }
        byName[layer.name] = table.layers.size();
        table.layers.push_back(std::move(layer));
    }
    if (!found) errors.push_back("ARCHITECTURE.md: no ```layers block");
    if (!errors.empty()) return std::nullopt;
    return table;
}

std::vector<std::string> check(const Table& table, const Sources& sources) {
    std::vector<std::string> out;
    // What each layer may see: itself and everything below it, transitively.
    std::map<std::string, std::set<std::string>> sees;
    for (const auto& layer : table.layers) {
        auto& s = sees[layer.name];
        s.insert(layer.name);
        for (const auto& b : layer.below) s.insert(sees[b].begin(), sees[b].end());
    }
    const auto layerOf = [&](const std::string& path) -> const Layer* {
        const Layer* best = nullptr;
        size_t bestLen = 0;
        for (const auto& layer : table.layers)
            for (const auto& f : layer.folders)
                if (inFolder(path, f) && f.size() >= bestLen) {
                    best = &layer;
                    bestLen = f.size();
                }
        return best;
    };

    std::map<std::string, std::vector<std::string>> headerEdges;
    for (const auto& [path, text] : sources) {
        const Layer* from = layerOf(path);
        if (!from) {
            out.push_back(path + ": in no layer of the table in ARCHITECTURE.md");
            continue;
        }
        for (const auto& inc : includesOf(text)) {
            const std::string where =
                path + ":" + std::to_string(inc.line) + ": #include \"" + inc.target + "\"";
            if (!sources.count(inc.target)) {
                const std::string local = normalise(dirOf(path) + "/" + inc.target);
                if (!local.empty() && sources.count(local))
                    out.push_back(where + " is not rooted; write \"" + local + "\"");
                continue;  // otherwise not ours (a third-party header in quotes)
            }
            const Layer* to = layerOf(inc.target);
            if (to && !sees[from->name].count(to->name))
                out.push_back(where + ": layer " + from->name + " may not include layer " + to->name);
            if (isHeader(path) && isHeader(inc.target)) headerEdges[path].push_back(inc.target);
        }
    }

    // Header cycles, each reported once from its first header in path order.
    std::map<std::string, int> state;  // 1 on the current path, 2 done
    std::vector<std::string> stack;
    std::set<std::set<std::string>> reported;
    std::function<void(const std::string&)> visit = [&](const std::string& h) {
        state[h] = 1;
        stack.push_back(h);
        for (const auto& next : headerEdges[h]) {
            if (state[next] == 1) {
                const auto start = std::find(stack.begin(), stack.end(), next);
                std::set<std::string> members(start, stack.end());
                if (!reported.insert(members).second) continue;
                std::string cycle;
                for (auto it = start; it != stack.end(); ++it) cycle += *it + " -> ";
                out.push_back("header include cycle: " + cycle + next);
            } else if (state[next] == 0) {
                visit(next);
            }
        }
        stack.pop_back();
        state[h] = 2;
    };
    for (const auto& [path, edges] : headerEdges)
        if (state[path] == 0) visit(path);
    return out;
}

}  // namespace layering
