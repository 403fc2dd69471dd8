#include "tests/layering/LayerRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using layering::check;
using layering::parseTable;
using layering::Sources;

namespace {

const char* const kDoc = R"(# Architecture
Text before.

```layers
# name = folders > lower layers
base = engine/base
engine = engine/core engine/ui > base
gl = engine/gl > engine
game-data = game/flow/Keys > engine
game-settings = game/settings > game-data
game = game > game-settings
server = server
```
)";

layering::Table table() {
    std::vector<std::string> errors;
    auto t = parseTable(kDoc, errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    return t.value_or(layering::Table{});
}

bool mentions(const std::vector<std::string>& lines, const std::string& needle) {
    for (const auto& l : lines)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(LayerRulesTest, IncludesFollowTheTable) {
    struct Case {
        const char* name;
        Sources sources;
        std::vector<std::string> expected;  // each a part of one breach line; none: clean
    };
    const Case cases[] = {
        {"downward, transitive and within a layer",
         {{"engine/base/Log.h", ""},
          {"engine/core/World.h", "#include \"engine/base/Log.h\"\n#include <vector>\n"},
          {"engine/ui/Widgets.h", "#include \"engine/core/World.h\"\n"},
          {"game/flow/Menu.cpp", "#include \"engine/base/Log.h\"\n  #  include \"game/settings/Volume.h\"\n"},
          {"game/settings/Volume.h", ""}},
         {}},
        {"upward include names file, line and include",
         {{"engine/base/Log.h", ""},
          {"engine/core/World.cpp",
           "// world\n#include \"engine/base/Log.h\"\n#include \"game/flow/Menu.h\"\n"},
          {"game/flow/Menu.h", ""}},
         {"engine/core/World.cpp:3: #include \"game/flow/Menu.h\": layer engine may not include layer game"}},
        {"a sub-layer may not reach the rest of its folder",
         {{"game/settings/Volume.cpp", "#include \"game/events/FinishUI.h\"\n"},
          {"game/events/FinishUI.h", ""}},
         {"game/settings/Volume.cpp:1: #include \"game/events/FinishUI.h\": layer game-settings may not "
          "include "
          "layer game"}},
        {"a class pair may be a layer of its own inside a folder",
         {{"game/settings/Volume.cpp", "#include \"game/flow/Keys.h\"\n"},
          {"game/flow/Keys.h", "#include \"engine/base/Log.h\"\n"},
          {"game/flow/Keys.cpp", "#include \"game/flow/Keys.h\"\n"},
          {"engine/base/Log.h", ""}},
         {}},
        {"the class pair may not reach up into the rest of its folder",
         {{"game/flow/Keys.cpp", "#include \"game/flow/Menu.h\"\n"},
          {"game/flow/Menu.h", ""},
          {"game/flow/KeysExtra.h", "#include \"game/settings/Volume.h\"\n"},
          {"game/settings/Volume.h", ""}},
         {"game/flow/Keys.cpp:1: #include \"game/flow/Menu.h\": layer game-data may not include layer game"}},
        {"sideways: the window layer is not the game's",
         {{"game/flow/Menu.cpp", "#include \"engine/gl/Window.h\"\n"}, {"engine/gl/Window.h", ""}},
         {"layer game may not include layer gl"}},
        {"the server shares nothing with the client",
         {{"server/core/Wire.cpp", "#include \"engine/base/Log.h\"\n"}, {"engine/base/Log.h", ""}},
         {"server/core/Wire.cpp:1: #include \"engine/base/Log.h\": layer server may not include layer base"}},
        {"relative include",
         {{"engine/core/World.cpp", "#include \"World.h\"\n#include \"../base/Log.h\"\n"},
          {"engine/core/World.h", ""},
          {"engine/base/Log.h", ""}},
         {"engine/core/World.cpp:1: #include \"World.h\" is not rooted; write \"engine/core/World.h\"",
          "engine/core/World.cpp:2: #include \"../base/Log.h\" is not rooted; write \"engine/base/Log.h\""}},
        {"a file outside every layer", {{"tools/x/Main.cpp", ""}}, {"tools/x/Main.cpp: in no layer"}},
        {"header cycle through three headers",
         {{"engine/core/A.h", "#include \"engine/core/B.h\"\n"},
          {"engine/core/B.h", "#include \"engine/core/C.h\"\n"},
          {"engine/core/C.h", "#include \"engine/core/A.h\"\n"},
          {"engine/core/A.cpp", "#include \"engine/core/A.h\"\n"}},
         {"header include cycle: engine/core/A.h -> engine/core/B.h -> engine/core/C.h -> engine/core/A.h"}},
        {"a .cpp including a header that includes it back is no header cycle",
         {{"engine/core/A.h", ""}, {"engine/core/A.cpp", "#include \"engine/core/A.h\"\n"}},
         {}},
    };
    const auto t = table();
    for (const auto& c : cases) {
        const auto breaches = check(t, c.sources);
        EXPECT_EQ(breaches.size(), c.expected.size())
            << c.name << (breaches.empty() ? "" : ": " + breaches[0]);
        for (const auto& e : c.expected) EXPECT_TRUE(mentions(breaches, e)) << c.name << ": no breach " << e;
    }
}

TEST(LayerRulesTest, MalformedTablesAreRefusedWithTheLine) {
    struct Case {
        const char* doc;
        const char* error;
    };
    const Case cases[] = {
        {"no block here\n", "no ```layers block"},
        {"```layers\nbase = engine/base\ngame = game > engine\n```\n",
         "ARCHITECTURE.md:3: layer engine is not"},
        {"```layers\na = x\nb = x/ > a\n```\n", "folder x already belongs to a"},
        {"```layers\njust words\n```\n", "ARCHITECTURE.md:2: expected"},
        {"```layers\na =\n```\n", "layer a has no folder"},
        {"```layers\na = x\na = y\n```\n", "layer a listed twice"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> errors;
        EXPECT_FALSE(parseTable(c.doc, errors)) << c.doc;
        EXPECT_TRUE(mentions(errors, c.error)) << c.doc << " -> " << (errors.empty() ? "" : errors[0]);
    }
}
