#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/FontLibrary.h"

namespace engine::text {

// One positioned glyph. `x` is the pen position of its origin from the line's left edge, `y` its
// offset from the baseline (down positive), both in pixels at the layout's size.
struct PlacedGlyph {
    int face = 0;
    uint32_t glyph = 0;
    float x = 0, y = 0;
    uint32_t cluster = 0;  // code point index inside the paragraph it came from
};

struct LayoutLine {
    std::vector<PlacedGlyph> glyphs;  // visual order, left to right
    float width = 0;
    bool rightToLeft = false;  // the paragraph's base direction
};

struct TextLayout {
    std::vector<LayoutLine> lines;
    float size = 0;
    float ascent = 0, descent = 0;  // pixels, both positive; a line is ascent + descent tall
    bool brokeWord = false;         // some word was wider than the width and was split inside

    float lineHeight() const { return ascent + descent; }
    float height() const { return lineHeight() * static_cast<float>(lines.size()); }
    float width() const;
};

struct LayoutOptions {
    float size = 24;       // pixels per em
    float maxWidth = 0;    // wrap width in pixels; 0 or less never wraps
    std::string language;  // BCP 47 hint ("ja", "zh", "ar"); picks Han forms, helps shaping; a
                           // right-to-left language ("ar") makes every paragraph right to left
    bool bold = false;
};

// Shapes UTF-8 text (HarfBuzz), orders each line for display (FriBidi levels; right-to-left runs
// reversed, numbers inside them left to right), falls back between faces per script and breaks lines
// at spaces, between CJK characters and, for a word wider than the line, between grapheme clusters.
// '\n' starts a new paragraph.
TextLayout layoutText(const FontLibrary& fonts, std::string_view utf8, const LayoutOptions& options);

// The largest size in [minSize, maxSize] (to a quarter pixel) at which the text fits the box without
// splitting a word; minSize when even that does not fit. With `keepLines`, a size at which the text
// fits on its written lines (no wrapping) wins over a larger one that wraps, when there is one.
float fitTextSize(const FontLibrary& fonts, std::string_view utf8, float boxWidth, float boxHeight,
                  float minSize, float maxSize, LayoutOptions options = {}, bool keepLines = false);

// Whether a button's label keeps its written lines (shrinking before it wraps): in a one-line box
// (`boxHeight` under 2.5 `size`s, where a wrapped label fills it edge to edge) and where the text sets
// its own lines ("Double your prize:\n+$445").
inline bool keepsWrittenLines(std::string_view utf8, float boxHeight, float size) {
    return boxHeight < 2.5f * size || utf8.find('\n') != std::string_view::npos;
}

// Whether a line may break before code point `i` of `cps` (script rules only; clusters aside).
bool breakAllowedBefore(const std::u32string& cps, size_t i);

}  // namespace engine::text
