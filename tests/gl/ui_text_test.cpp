/*
 * Checks drawn text by its pixels: that it appears, stays in its rect, and has the right weight,
 * size, alignment and colour. Most tests go through drawText(), which draws one text widget in one
 * frame and reads the picture back, then measure it with inkOf() or count lit pixels in a rect. As
 * a picture is taken after a single frame, glyphs new to the atlas have to be ready in the very
 * frame that first asks for them. Sizes are compared with each other or with the rect, with some
 * slack, since exact shapes depend on the installed fonts.
 */
#include <climits>

#include "tests/gl/ui_fixture.h"

namespace ui_test {
namespace {

using ui::WidgetKind;

const ui::Rect kBox{40, 60, 240, 60};

// The number of lit pixels and the box around them, both ends included. The limits start inverted
// so that the first lit pixel sets all four; with nothing lit, count is 0 and the limits mean
// nothing.
struct Ink {
    int count = 0, minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
};

Ink inkOf(const Pixels& p) {
    Ink ink;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (!p.lit(x, y)) continue;
            ++ink.count;
            ink.minX = std::min(ink.minX, x);
            ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y);
            ink.maxY = std::max(ink.maxY, y);
        }
    }
    return ink;
}

class UiTextTest : public UiPainterTest {
protected:
    // White text on a widget of its own. Best fit is switched on by a fitMax above 0, and then the
    // size is sought between fitMin and fitMax; otherwise size is used as given.
    Pixels drawText(const std::string& text, const std::string& font = "Sans",
                    ui::TextAlign align = ui::TextAlign::Center, ui::Rect box = kBox, float size = 32,
                    float fitMin = 0, float fitMax = 0) {
        ui::Frame f;
        f.widgets.push_back(widget(20, WidgetKind::Text, box));
        ui::Widget& w = f.widgets.back();
        w.text = text;
        w.font = font;
        w.fontSize = size;
        w.align = align;
        w.textColor = {1, 1, 1, 1};
        w.bestFit = fitMax > 0;
        w.minFontSize = fitMin;
        w.maxFontSize = fitMax;
        frame(f);
        return read();
    }
};

struct ScriptCase {
    const char* name;
    const char* text;
    const char* font;
};

TEST_F(UiTextTest, EveryScriptRendersInsideItsRectOnTheFirstFrame) {
    const ScriptCase cases[] = {
        {"latin", "Hello", "Sans"},      {"latin bold", "Hello", "Bold"},      {"cyrillic", "Привет", "Sans"},
        {"chinese", "中文字体", "Sans"}, {"japanese", "ひらがな漢字", "Sans"}, {"arabic", "مرحبا 42", "Sans"},
        {"hindi", "नमस्ते", "Sans"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels p = drawText(c.text, c.font);
        const int inside = p.litIn(kBox);
        EXPECT_GT(inside, 150);
        // The total equals the count inside the box just when no pixel is lit elsewhere.
        EXPECT_EQ(inkOf(p).count, inside) << "ink outside the rect";
    }
}

// Characters no other test shows, so their glyphs are new to the atlas on this very frame.
TEST_F(UiTextTest, CjkIsNotTheMissingGlyphOnItsFirstFrame) {
    // Two missing glyphs, to be compared with texts that are two characters long as well.
    const Pixels missing = drawText("\xEE\x80\x80\xEE\x80\x80");  // U+E000 twice, a code point no face has
    EXPECT_TRUE(engine::Log::contains(engine::LogLevel::Error, "U+E000"));
    for (const char* text : {"汽车", "ドラ"}) {
        SCOPED_TRACE(text);
        const Pixels cjk = drawText(text);
        EXPECT_GT(cjk.litIn(kBox), 150);
        int differ = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) differ += missing.lit(x, y) != cjk.lit(x, y);
        // Counts pixels lit in one picture and not in the other. Were the characters drawn as the
        // missing glyph, the two pictures would agree and differ would be near 0; real characters
        // must differ by over a third of their own ink.
        EXPECT_GT(differ, cjk.litIn(kBox) / 3);
    }
}

TEST_F(UiTextTest, BoldInksMoreThanRegular) {
    // Bold needs at least a tenth more ink. Multiplying before dividing keeps the integer sum from
    // rounding the factor down to 1.
    EXPECT_GT(inkOf(drawText("Hello world", "Bold")).count,
              inkOf(drawText("Hello world", "Sans")).count * 11 / 10);
}

TEST_F(UiTextTest, AlignmentPlacesTheLineInTheRect) {
    const Ink left = inkOf(drawText("Road", "Sans", ui::TextAlign::Left));
    const Ink centre = inkOf(drawText("Road", "Sans", ui::TextAlign::Center));
    const Ink right = inkOf(drawText("Road", "Sans", ui::TextAlign::Right));
    // The few pixels of tolerance allow for the blank margin that a letter carries at its sides.
    EXPECT_NEAR(left.minX, kBox.x, 5);
    EXPECT_NEAR(right.maxX, kBox.x + kBox.w, 5);
    EXPECT_NEAR((centre.minX + centre.maxX) / 2.0, kBox.x + kBox.w / 2, 4);
    EXPECT_NEAR((left.minY + left.maxY) / 2.0, kBox.y + kBox.h / 2, 6) << "vertically centred";
}

TEST_F(UiTextTest, BestFitShrinksLongTextIntoItsRectAndGrowsShortText) {
    const std::string longText = "Deliver the parcel to the harbour before sunset";
    const Ink fixed = inkOf(drawText(longText, "Sans", ui::TextAlign::Center, kBox, 32));
    // The defaults of drawText() match the call above, so both draw the same picture: more ink in
    // all than inside the box means that some is outside. Without this the best fit check would
    // prove nothing.
    EXPECT_GT(fixed.count, drawText(longText).litIn(kBox)) << "at a fixed size the text spills out";
    const Pixels fitted = drawText(longText, "Sans", ui::TextAlign::Center, kBox, 32, 6, 48);
    EXPECT_GT(fitted.litIn(kBox), 150);
    EXPECT_EQ(inkOf(fitted).count, fitted.litIn(kBox)) << "best fit keeps every pixel inside";
    const Ink small = inkOf(drawText("OK", "Sans", ui::TextAlign::Center, kBox, 16));
    const Ink grown = inkOf(drawText("OK", "Sans", ui::TextAlign::Center, kBox, 16, 8, 56));
    // From 16 the text may grow up to 56, as far as the 60 pixel high box lets it, so its ink must
    // become over twice as tall.
    EXPECT_GT(grown.maxY - grown.minY, 2 * (small.maxY - small.minY));
    EXPECT_LE(grown.maxY, kBox.y + kBox.h);
}

// Rasterised at the size drawn, a big title has edges about one pixel wide; a glyph scaled up from
// a smaller raster would have a soft ramp several pixels wide.
TEST_F(UiTextTest, LargeTextIsRasterisedAtItsOwnSize) {
    const ui::Rect big{10, 0, 300, 200};
    const Pixels p = drawText("H", "Sans", ui::TextAlign::Center, big, 180);
    int full = 0, partial = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int v = p.at(x, y).g;
            // Sorts pixels into solid ink, above 230, and edge pixels, 26 to 230; anything darker
            // counts as background.
            full += v > 230;
            partial += v > 25 && v <= 230;
        }
    ASSERT_GT(full, 2000);
    EXPECT_LT(partial * 10, full) << "edges are no wider than a pixel or so";
}

TEST_F(UiTextTest, LongTextWrapsToTheRectWidth) {
    const ui::Rect narrow{40, 20, 120, 160};
    const Ink one = inkOf(drawText("one", "Sans", ui::TextAlign::Left, narrow, 24));
    const Ink many = inkOf(drawText("one two three four", "Sans", ui::TextAlign::Left, narrow, 24));
    EXPECT_LE(many.maxX, narrow.x + narrow.w);
    // Over twice the ink height of one line shows that the text broke onto further lines and
    // wasn't just cut off at the right.
    EXPECT_GT(many.maxY - many.minY, 2 * (one.maxY - one.minY));
}

TEST_F(UiTextTest, ButtonAndToggleLabelsUseTheTextColour) {
    ui::Frame f;
    f.widgets.push_back(widget(1, WidgetKind::Button, {20, 20, 200, 50}));
    f.widgets.push_back(widget(2, WidgetKind::Toggle, {20, 100, 200, 30}));
    for (ui::Widget& w : f.widgets) {
        w.color = {0, 0, 1, 1};
        w.textColor = {1, 0, 0, 1};
        w.text = "Start";
    }
    frame(f);
    const Pixels p = read();
    // The widgets are blue and their labels red, so a pixel with strong red and little blue can
    // belong to a label but not to the button's face or the toggle's box.
    int redOnButton = 0, redBesideToggle = 0;
    for (int y = 20; y < 70; ++y)
        for (int x = 20; x < 220; ++x) redOnButton += p.at(x, y).r > 200 && p.at(x, y).b < 60;
    // Starts at x 60 to look beside the toggle's box, which stands at the left end of the row.
    for (int y = 100; y < 130; ++y)
        for (int x = 60; x < 220; ++x) redBesideToggle += p.at(x, y).r > 200 && p.at(x, y).b < 60;
    EXPECT_GT(redOnButton, 50);
    EXPECT_GT(redBesideToggle, 30);
}

}  // namespace
}  // namespace ui_test
