/*
 * Checks how the font loader fills an ImGui atlas and picks a font for a piece of text. Each test
 * calls init() on a fresh atlas, then works in two steps: font() returns the font for a hint and a
 * text and notes the glyphs still lacking, and rebuild() rasterises what was noted and tells
 * whether there was anything to add. The tests fetch their ImFont pointers again after a rebuild
 * instead of keeping the earlier ones. The captured log is the second output they read.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include "engine/base/Log.h"
#include "engine/gl/Fonts.h"

namespace {

using engine::Log;
using engine::gl::Fonts;

// The atlas alone needs no GL context; a small base size keeps the builds quick.
class UiFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Several tests provoke errors on purpose; they go to the capture, where the assertions
        // count them, and not to the console.
        Log::setStderr(false);
        Log::startCapture();
    }
    void TearDown() override {
        fonts.shutdown();
        Log::stopCapture();
        Log::setStderr(true);
    }

    // Declared before fonts, so it is destroyed after it: init() hands the atlas to fonts, which
    // must not outlive it.
    ImFontAtlas atlas;
    Fonts fonts;
};

TEST_F(UiFontsTest, FindsTheLatinAndCjkFacesAndLogsThemOnce) {
    ASSERT_TRUE(fonts.init(atlas, 20.f));
    EXPECT_EQ(fonts.faceCount(), 3);
    EXPECT_EQ(Log::count("Fonts: "), 1u);
    EXPECT_TRUE(Log::contains(engine::LogLevel::Message, "chinese Noto Sans CJK SC"));
    EXPECT_TRUE(Log::contains(engine::LogLevel::Message, "japanese Noto Sans CJK JP"));
    EXPECT_TRUE(Log::contains(engine::LogLevel::Message, ".ttc#"));
    EXPECT_TRUE(fonts.covers(U'Ж'));
    EXPECT_TRUE(fonts.covers(U'中'));
    EXPECT_FALSE(fonts.covers(0xE000));
}

TEST_F(UiFontsTest, PreloadsLatinAndCyrillicButRasterisesCjkOnDemand) {
    ASSERT_TRUE(fonts.init(atlas, 20.f));
    ImFont* f = fonts.font("Sans", "");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->FindGlyphNoFallback(u'A'), nullptr);
    EXPECT_NE(f->FindGlyphNoFallback(u'Ж'), nullptr);

    f = fonts.font("Sans", "中文");
    EXPECT_EQ(f->FindGlyphNoFallback(u'中'), nullptr) << "not before the rebuild";
    const int heightBefore = atlas.TexHeight;
    EXPECT_TRUE(fonts.rebuild());
    f = fonts.font("Sans", "中文");
    EXPECT_NE(f->FindGlyphNoFallback(u'中'), nullptr);
    EXPECT_NE(f->FindGlyphNoFallback(u'A'), nullptr) << "earlier glyphs survive the rebuild";
    EXPECT_GE(atlas.TexHeight, heightBefore);
    EXPECT_FALSE(fonts.rebuild()) << "nothing new asked for";
}

TEST_F(UiFontsTest, MissingCodePointsAreLoggedOnceAndNeverRebuild) {
    ASSERT_TRUE(fonts.init(atlas, 20.f));
    for (int i = 0; i < 3; ++i) {
        fonts.font("Sans", "a\xEE\x80\x80");  // U+E000
        EXPECT_FALSE(fonts.rebuild());
    }
    EXPECT_EQ(Log::count("U+E000"), 1u);
}

TEST_F(UiFontsTest, MalformedUtf8DrawsAsReplacementWithoutRebuildLoops) {
    ASSERT_TRUE(fonts.init(atlas, 20.f));
    // In order: two bytes that can't occur in UTF-8, a three-byte sequence cut after its second
    // byte, a lead byte with nothing after it, and a continuation byte with no lead.
    for (const char* bad : {"\xff\xfe", "\xe4\xb8", "\xc0", "ok\x80"}) {
        SCOPED_TRACE(bad);
        ASSERT_NE(fonts.font("Sans", bad), nullptr);
        // The result is left open, as the first request may or may not add a glyph. The same text
        // asked for again must add nothing, or a caller would rebuild on every frame.
        fonts.rebuild();
        fonts.font("Sans", bad);
        EXPECT_FALSE(fonts.rebuild());
    }
}

TEST_F(UiFontsTest, HintAndKanaPickTheFontVariant) {
    ASSERT_TRUE(fonts.init(atlas, 20.f));
    fonts.font("Bold", "x");
    fonts.font("Sans", "ひらがな");
    fonts.font("Bold JP", "x");
    // One rebuild serves all three requests above, so the pointers fetched below stay comparable
    // with each other.
    fonts.rebuild();
    ImFont* chinese = fonts.font("Sans", "中文");
    ImFont* bold = fonts.font("Bold", "中文");
    ImFont* japanese = fonts.font("Sans", "漢字とかな");
    EXPECT_EQ(chinese, fonts.defaultFont());
    EXPECT_NE(bold, chinese);
    EXPECT_NE(japanese, chinese);
    EXPECT_EQ(fonts.font("JP", "中文"), japanese) << "the hint alone selects Japanese forms";
    EXPECT_NE(fonts.font("Bold JP", "x"), japanese);
    EXPECT_NE(fonts.font("Bold JP", "x"), bold);
}

TEST_F(UiFontsTest, NoFaceFoundFallsBackToImGuisDefaultFont) {
    std::vector<engine::gl::FontFace> faces = {{"latin", {"No Such Family 1234"}, "", {}, {{0x20, 0x7E}}}};
    EXPECT_FALSE(fonts.init(atlas, 20.f, faces));
    EXPECT_TRUE(Log::contains(engine::LogLevel::Error, "no latin face found (tried No Such Family 1234)"));
    EXPECT_TRUE(Log::contains(engine::LogLevel::Error, "using ImGui's default font"));
    ASSERT_NE(fonts.defaultFont(), nullptr);
    EXPECT_EQ(atlas.Fonts.Size, 1);
    EXPECT_NE(fonts.defaultFont()->FindGlyphNoFallback(u'A'), nullptr);
    EXPECT_EQ(fonts.font("Sans", "Hello"), fonts.defaultFont());
    EXPECT_FALSE(fonts.rebuild());
}

TEST_F(UiFontsTest, FaceListTakesExtraScripts) {
    auto faces = Fonts::defaultFaces();
    faces.push_back({"arabic", {"Noto Sans Arabic"}, "", {{0x0600, 0x06FF}}, {}});
    ASSERT_TRUE(fonts.init(atlas, 20.f, faces));
    EXPECT_EQ(fonts.faceCount(), 4);
    fonts.font("Sans", "مرحبا");
    EXPECT_TRUE(fonts.rebuild());
    // 0x0645 is the first letter of the word, looked up by its plain code point.
    EXPECT_NE(fonts.font("Sans", "مرحبا")->FindGlyphNoFallback(0x0645), nullptr);
}

}  // namespace
