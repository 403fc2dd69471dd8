#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace engine::gl {

struct CodeRange {
    char32_t first, last;  // inclusive
};

// One role in the font chain, found at run time through fontconfig.
struct FontFace {
    std::string role;                   // log name: "latin", "chinese", ...
    std::vector<std::string> families;  // fontconfig family names, tried in order; the first present wins
    std::string lang;                   // "zh", "ja": faces of the text's language are tried first
    // Code points this face is preferred for; empty means "whatever no other face claims".
    std::vector<CodeRange> ranges;
    std::vector<CodeRange> preload;  // rasterised up front; other code points on first use
};

enum class FontStyle { Regular, Bold };

// ImGui's own fonts in one ImGui atlas. UI labels are shaped by engine/text and drawn from the
// painter's GlyphAtlas; these draw them only when no shaping face was found. Each (style, language)
// pair is one merged ImFont rasterised at a base size and drawn scaled. Glyphs outside the preloaded
// ranges are added when text first asks for them: font() records them and rebuild(), called between
// frames, re-rasterises the atlas.
class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Latin+Cyrillic, Simplified Chinese and Japanese (no shaping here, so no Arabic or Devanagari).
    static std::vector<FontFace> defaultFaces();

    // Resolves the faces and builds the first atlas into `atlas` (which must outlive this object).
    // False when no face was found: the atlas then holds ImGui's default font (logged as an error).
    bool init(ImFontAtlas& atlas, float baseSize = 48.f, std::vector<FontFace> faces = defaultFaces());
    void shutdown();

    // The font to draw `text` with for a widget's family hint. New code points in `text` are queued
    // for the next rebuild(); until then they draw as the fallback glyph. Null before init().
    ImFont* font(std::string_view hint, std::string_view text);
    ImFont* defaultFont() const;

    // Re-rasterises the atlas when font() queued anything. True when the atlas changed, so the caller
    // must re-create its GL texture. Never call it between ImGui::NewFrame and ImGui::Render.
    bool rebuild();

    float baseSize() const { return baseSize_; }
    int faceCount() const;  // faces that fontconfig resolved
    // True when some face has a glyph for `cp` (whether rasterised yet or not).
    bool covers(char32_t cp) const;

private:
    struct Resolved;
    struct Variant;

    Variant& variant(FontStyle style, const std::string& lang);
    void request(Variant& v, std::string_view text);
    int pickFace(const Variant& v, char32_t cp) const;
    bool buildAtlas();
    std::shared_ptr<std::vector<unsigned char>> fileData(const std::string& path);

    ImFontAtlas* atlas_ = nullptr;
    float baseSize_ = 48.f;
    std::vector<FontFace> faces_;
    std::vector<std::unique_ptr<Resolved>> resolved_;  // parallel to faces_; null where not found
    std::vector<std::unique_ptr<Variant>> variants_;   // the first one is the default font
    std::map<std::string, std::shared_ptr<std::vector<unsigned char>>> files_;
    std::unordered_set<char32_t> missing_;  // no face has these; never queued again
    size_t missingLogged_ = 0;
    bool dirty_ = false;
};

}  // namespace engine::gl
