#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace layering {

// The layer table kept in ARCHITECTURE.md, in a fenced block opened by ```layers. One layer a line,
// lowest first: `name = folder... > lower-layer...`. A file belongs to the layer of the longest folder
// that holds it; it may include its own layer and every layer reachable through the `>` lists.
struct Layer {
    std::string name;
    std::vector<std::string> folders;
    std::vector<std::string> below;
};

struct Table {
    std::vector<Layer> layers;
};

// The table from the text of ARCHITECTURE.md; nullopt with the reasons in `errors` when the block is
// missing or malformed (unknown layer names, a folder in two layers, a layer listed before its lowers).
std::optional<Table> parseTable(const std::string& markdown, std::vector<std::string>& errors);

// Source files by path from the repository root ("engine/core/World.h") to their text.
using Sources = std::map<std::string, std::string>;

// Every breach, one line each naming the file, the line and the include: a file outside every layer,
// an include of a layer it may not see, an include that is not rooted at the repository, and each
// header include cycle.
std::vector<std::string> check(const Table& table, const Sources& sources);

}  // namespace layering
