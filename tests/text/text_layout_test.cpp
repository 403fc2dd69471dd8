#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphRaster.h"
#include "engine/text/TextLayout.h"
#include "engine/text/Utf8.h"

using namespace engine::text;

namespace {

const FontLibrary& fonts() {
    return FontLibrary::shared();
}

std::vector<uint32_t> glyphIds(const LayoutLine& line) {
    std::vector<uint32_t> ids;
    for (const PlacedGlyph& g : line.glyphs) ids.push_back(g.glyph);
    return ids;
}

// What HarfBuzz itself makes of the whole string with one face, in its output (visual) order.
std::vector<uint32_t> harfbuzzIds(const std::string& s, FaceRole role, hb_direction_t dir,
                                  hb_script_t script) {
    const int f = fonts().find(role, false);
    EXPECT_GE(f, 0);
    if (f < 0) return {};
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, s.data(), static_cast<int>(s.size()), 0, -1);
    hb_buffer_set_direction(buf, dir);
    hb_buffer_set_script(buf, script);
    hb_shape(fonts().face(f).hbFont, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    std::vector<uint32_t> ids;
    for (unsigned i = 0; i < n; ++i) ids.push_back(info[i].codepoint);
    hb_buffer_destroy(buf);
    return ids;
}

LayoutLine oneLine(const std::string& s, const std::string& lang = "") {
    LayoutOptions o;
    o.size = 32;
    o.language = lang;
    TextLayout l = layoutText(fonts(), s, o);
    EXPECT_EQ(l.lines.size(), 1u) << s;
    return l.lines.empty() ? LayoutLine{} : l.lines[0];
}

}  // namespace

TEST(TextShaping, ArabicAndHindiMatchHarfBuzzGlyphForGlyph) {
    struct Case {
        std::string text;
        FaceRole role;
        hb_direction_t dir;
        hb_script_t script;
    };
    const Case cases[] = {
        {"مرحبا بالعالم", FaceRole::Arabic, HB_DIRECTION_RTL, HB_SCRIPT_ARABIC},
        {"اللغة العربية", FaceRole::Arabic, HB_DIRECTION_RTL, HB_SCRIPT_ARABIC},
        {"नमस्ते दुनिया", FaceRole::Devanagari, HB_DIRECTION_LTR, HB_SCRIPT_DEVANAGARI},
        {"क्षत्रिय श्री", FaceRole::Devanagari, HB_DIRECTION_LTR, HB_SCRIPT_DEVANAGARI},
    };
    for (const Case& c : cases) {
        const LayoutLine line = oneLine(c.text);
        EXPECT_EQ(glyphIds(line), harfbuzzIds(c.text, c.role, c.dir, c.script)) << c.text;
        for (const PlacedGlyph& g : line.glyphs) EXPECT_EQ(fonts().face(g.face).role, c.role) << c.text;
    }
}

TEST(TextShaping, ArabicJoinsAndHindiFormsConjuncts) {
    const int ar = fonts().find(FaceRole::Arabic, false);
    ASSERT_GE(ar, 0);
    // Beh between two letters takes its medial form, not the glyph of the bare code point.
    hb_codepoint_t isolated = 0;
    ASSERT_TRUE(hb_font_get_nominal_glyph(fonts().face(ar).hbFont, 0x0628, &isolated));
    const LayoutLine joined = oneLine("ببب");
    ASSERT_EQ(joined.glyphs.size(), 3u);
    for (const PlacedGlyph& g : joined.glyphs) EXPECT_NE(g.glyph, isolated);
    // Ssa + virama + ta shapes to fewer glyphs than code points: the virama is absorbed.
    const std::string conjunct = "स्त";
    EXPECT_LT(oneLine(conjunct).glyphs.size(), decodeUtf8(conjunct).size());
}

TEST(TextBidi, ArabicRunsRightToLeftWithNumbersLeftToRight) {
    // "The number 123 here": logical order word1 (0-4), space, digits (6-8), space, word2 (10-12).
    const std::string s = "العدد 123 هنا";
    const LayoutLine line = oneLine(s);
    EXPECT_TRUE(line.rightToLeft);
    ASSERT_FALSE(line.glyphs.empty());
    std::vector<uint32_t> digitClusters, clusters;
    float lastX = -1;
    for (const PlacedGlyph& g : line.glyphs) {
        EXPECT_GE(g.x, lastX - 0.01f);  // visual order
        lastX = g.x;
        clusters.push_back(g.cluster);
        if (g.cluster >= 6 && g.cluster <= 8) digitClusters.push_back(g.cluster);
    }
    // The last word is leftmost and the first word rightmost ...
    EXPECT_GE(clusters.front(), 10u);
    EXPECT_LE(clusters.back(), 4u);
    // ... while the digits keep their own left-to-right order in the middle.
    ASSERT_EQ(digitClusters.size(), 3u);
    EXPECT_TRUE(std::is_sorted(digitClusters.begin(), digitClusters.end()));
    // A Latin line with an Arabic word: base left to right, the word reversed inside it.
    const LayoutLine mixed = oneLine("Go مرحبا now");
    EXPECT_FALSE(mixed.rightToLeft);
    EXPECT_EQ(mixed.glyphs.front().cluster, 0u);
    EXPECT_EQ(mixed.glyphs.back().cluster, 11u);
    // An Arabic label that opens with a key name reads right to left as a whole: the key stands
    // rightmost, where an Arabic reader starts; without the language the Latin letter decides.
    const std::string key = "F: انزل";
    const LayoutLine arabic = oneLine(key, "ar");
    EXPECT_TRUE(arabic.rightToLeft);
    EXPECT_EQ(arabic.glyphs.back().cluster, 0u);
    const LayoutLine unhinted = oneLine(key);
    EXPECT_FALSE(unhinted.rightToLeft);
    EXPECT_EQ(unhinted.glyphs.front().cluster, 0u);
    EXPECT_TRUE(oneLine(key, "ar-EG").rightToLeft) << "a region after the language";
}

TEST(TextLineBreaking, CjkBreaksBetweenCharactersLatinAtSpaces) {
    LayoutOptions o;
    o.size = 20;
    const float han = layoutText(fonts(), "中", o).width();
    ASSERT_GT(han, 0);
    o.maxWidth = han * 5.5f;
    const std::string zh = "这是一个很长的中文句子没有空格也能换行";
    const TextLayout l = layoutText(fonts(), zh, o);
    EXPECT_EQ(l.lines.size(), 4u);
    EXPECT_FALSE(l.brokeWord);
    for (const LayoutLine& line : l.lines) EXPECT_LE(line.width, o.maxWidth);

    // A closing full stop never starts a line: it stays with the character before it.
    const std::string ja = "こんにちは。世界";
    o.language = "ja";
    o.maxWidth = han * 5.2f;
    const TextLayout j = layoutText(fonts(), ja, o);
    ASSERT_GE(j.lines.size(), 2u);
    EXPECT_EQ(j.lines[1].glyphs.front().cluster, 5u - 1u);  // "は。" moved down together
    EXPECT_FALSE(breakAllowedBefore(U"は。", 1));
    EXPECT_TRUE(breakAllowedBefore(U"中文", 1));
    EXPECT_FALSE(breakAllowedBefore(U"ab", 1));
    EXPECT_FALSE(breakAllowedBefore(U"「中", 1));

    LayoutOptions latin;
    latin.size = 20;
    const float word = layoutText(fonts(), "settings", latin).width();
    latin.maxWidth = word * 1.5f;
    const TextLayout w = layoutText(fonts(), "settings settings settings", latin);
    ASSERT_EQ(w.lines.size(), 3u);
    for (const LayoutLine& line : w.lines) EXPECT_NEAR(line.width, word, 0.01f);
    EXPECT_FALSE(w.brokeWord);
    latin.maxWidth = word * 0.5f;
    EXPECT_TRUE(layoutText(fonts(), "settings", latin).brokeWord);
}

TEST(TextBestFit, GrowsShrinksAndStopsAtTheFloor) {
    const std::string text = "Language settings";
    // Short text in a tall box: the largest size wins.
    EXPECT_EQ(fitTextSize(fonts(), "OK", 400, 200, 10, 60), 60.f);
    // A box too narrow for one line at the top size shrinks or wraps, and the result really fits
    // while a little bigger does not.
    const float size = fitTextSize(fonts(), text, 160, 40, 8, 60);
    EXPECT_GT(size, 8.f);
    EXPECT_LT(size, 60.f);
    LayoutOptions o;
    o.maxWidth = 160;
    o.size = size;
    const TextLayout fit = layoutText(fonts(), text, o);
    EXPECT_LE(fit.width(), 160.f);
    EXPECT_LE(fit.height(), 40.f);
    o.size = size + 0.5f;
    const TextLayout over = layoutText(fonts(), text, o);
    EXPECT_TRUE(over.brokeWord || over.width() > 160.f || over.height() > 40.f);
    // Nothing fits a one-pixel box: the floor.
    EXPECT_EQ(fitTextSize(fonts(), text, 1, 1, 12, 40), 12.f);
}

// A button's label keeps its written lines: it shrinks onto them rather than wrap at a larger size,
// and wraps only when even the floor is too wide for them.
TEST(TextBestFit, KeepingLinesShrinksBeforeItWraps) {
    const std::string text = "Back to the city";
    LayoutOptions o;
    o.maxWidth = 150;
    const float wrapped = fitTextSize(fonts(), text, 150, 54, 12, 22, o);
    o.size = wrapped;
    ASSERT_EQ(layoutText(fonts(), text, o).lines.size(), 2u) << "the free fit wraps at the top size";
    const float kept = fitTextSize(fonts(), text, 150, 54, 12, 22, o, true);
    EXPECT_LT(kept, wrapped);
    EXPECT_GT(kept, 12.f);
    o.size = kept;
    EXPECT_EQ(layoutText(fonts(), text, o).lines.size(), 1u);
    o.size = kept + 0.5f;
    o.maxWidth = 0;
    EXPECT_GT(layoutText(fonts(), text, o).width(), 150.f) << "the largest size on one line";
    // Two written lines stay two.
    o.maxWidth = 150;
    o.size = fitTextSize(fonts(), "Double your prize:\n+$445", 150, 96, 12, 22, o, true);
    EXPECT_EQ(layoutText(fonts(), "Double your prize:\n+$445", o).lines.size(), 2u);
    // Too long for one line even at the floor: it wraps as a free fit would.
    EXPECT_EQ(fitTextSize(fonts(), text, 60, 80, 12, 22, o, true),
              fitTextSize(fonts(), text, 60, 80, 12, 22, o));
    EXPECT_TRUE(keepsWrittenLines("Close", 54, 22));
    EXPECT_FALSE(keepsWrittenLines("Double the reward", 96, 22));
    EXPECT_TRUE(keepsWrittenLines("Double\nthe reward", 96, 22));
}

TEST(TextFallback, EveryLanguageFindsItsFaceWithoutMissingGlyphs) {
    struct Case {
        std::string text, lang;
        FaceRole role;
    };
    const Case cases[] = {
        {"Настройки", "ru", FaceRole::Latin},      {"Settings", "en", FaceRole::Latin},
        {"Configuración", "es", FaceRole::Latin},  {"Einstellungen ä ß", "de", FaceRole::Latin},
        {"设置语言", "zh", FaceRole::ChineseHan},  {"Ayarlar ğ ş ı", "tr", FaceRole::Latin},
        {"設定言語", "ja", FaceRole::JapaneseHan}, {"ひらがな", "", FaceRole::JapaneseHan},
        {"Pengaturan", "id", FaceRole::Latin},     {"Paramètres", "fr", FaceRole::Latin},
        {"सेटिंग्स", "hi", FaceRole::Devanagari},     {"الإعدادات", "ar", FaceRole::Arabic},
    };
    for (const Case& c : cases) {
        const LayoutLine line = oneLine(c.text, c.lang);
        ASSERT_FALSE(line.glyphs.empty()) << c.text;
        for (const PlacedGlyph& g : line.glyphs) {
            EXPECT_NE(g.glyph, 0u) << c.text;  // 0 is the missing-glyph box
            if (c.text.find(' ') == std::string::npos) {
                EXPECT_EQ(fonts().face(g.face).role, c.role) << c.text;
            }
        }
    }
}

TEST(TextUtf8, InvalidSequencesBecomeReplacementCharactersThatDraw) {
    EXPECT_EQ(decodeUtf8("a\xFF"
                         "b\xE2\x82"),
              (std::u32string{U'a', 0xFFFD, U'b', 0xFFFD, 0xFFFD}));
    EXPECT_EQ(decodeUtf8("\xC0\xAF"), (std::u32string{0xFFFD, 0xFFFD}));              // overlong slash
    EXPECT_EQ(decodeUtf8("\xED\xA0\x80"), (std::u32string{0xFFFD, 0xFFFD, 0xFFFD}));  // surrogate
    EXPECT_EQ(decodeUtf8("ä€😀"), (std::u32string{0xE4, 0x20AC, 0x1F600}));
    EXPECT_EQ(encodeUtf8(decodeUtf8("ä€😀 ok")), "ä€😀 ok");
    // Tabs show as spaces and other control characters vanish; neither draws the missing-glyph box.
    const LayoutLine controls = oneLine(
        "a\tb\rc\x01"
        "d");
    for (const PlacedGlyph& g : controls.glyphs) EXPECT_NE(g.glyph, 0u);
    EXPECT_NEAR(controls.width, oneLine("a bcd").width, 0.01f);
    const LayoutLine line = oneLine("x\xFFy");
    ASSERT_EQ(line.glyphs.size(), 3u);
    EXPECT_NE(line.glyphs[1].glyph, 0u);
}

TEST(TextRaster, GlyphsAreRasterisedAtTheSizeDrawn) {
    GlyphRaster raster(fonts());
    const LayoutLine line = oneLine("H");
    ASSERT_EQ(line.glyphs.size(), 1u);
    GlyphBitmap small, big;
    ASSERT_TRUE(raster.render(line.glyphs[0].face, line.glyphs[0].glyph, 24.f, small));
    ASSERT_TRUE(raster.render(line.glyphs[0].face, line.glyphs[0].glyph, 96.f, big));
    const float ratio = static_cast<float>(big.height) / static_cast<float>(small.height);
    EXPECT_NEAR(ratio, 4.f, 0.4f);
    EXPECT_GT(big.top, 0);
    EXPECT_TRUE(std::any_of(big.pixels.begin(), big.pixels.end(), [](uint8_t p) { return p == 255; }));
}
