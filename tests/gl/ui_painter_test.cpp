/*
 * Draws frames of UI widgets through UiPainter and checks both results: the events that mouse
 * input yields and the pixels that reach the screen. A test fills a ui::Frame, passes it to
 * frame() for a single step or to click() for a whole press, move and release, and then examines
 * the returned events or the picture from read(). The painter reports changes as events and leaves
 * the widgets' own values alone, so a frame can be used again with its starting state. Coordinates
 * are in pixels with y running down, and widgets pushed later lie on top.
 */
#include <SDL.h>

#include <algorithm>
#include <limits>

#include "engine/render/Texture.h"
#include "tests/gl/ui_fixture.h"

namespace ui_test {
namespace {

using Kind = ui::Event::Kind;
using ui::WidgetKind;

// Filters on both id and kind, so that an event from a neighbouring widget can't pass for one of
// the target's.
int countOf(const std::vector<ui::Event>& events, uint64_t id, Kind kind) {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const ui::Event& e) { return e.id == id && e.kind == kind; }));
}

// One press at (downX, downY) and one release at (upX, upY), with the events expected from the
// target. Clicks and holds are separate because a press that leaves the button still gives Pressed
// and Released, but no Clicked.
struct ClickCase {
    const char* name;
    float downX, downY, upX, upY;
    bool interactable;
    bool shieldedByDisabled;  // a non-interactable button lies on top of the target
    int clicks;
    int holds;  // Pressed followed by Released, wherever the release happens
};

TEST(UiPainterInit, RefusesAMissingWindowAndStaysInert) {
    engine::Log::setStderr(false);
    engine::Log::startCapture();
    UiPainter p;
    EXPECT_FALSE(p.init(nullptr, nullptr));
    EXPECT_TRUE(engine::Log::contains(engine::LogLevel::Error, "init needs a window"));
    std::vector<ui::Event> events;
    ui::Frame f;
    // A widget is present, so the empty event list below comes from the painter being inert and
    // not from an empty frame.
    f.widgets.push_back({});
    p.draw(f, 100, 100, events);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(p.processEvent(SDL_Event{}));
    engine::Log::stopCapture();
    engine::Log::setStderr(true);
}

TEST_F(UiPainterTest, ButtonClicksOnlyOnPressAndReleaseInside) {
    const ClickCase cases[] = {
        {"inside", 60, 50, 62, 52, true, false, 1, 1},
        {"outside", 200, 150, 200, 150, true, false, 0, 0},
        {"pressed inside, released outside", 60, 50, 200, 150, true, false, 0, 1},
        {"pressed outside, released inside", 200, 150, 60, 50, true, false, 0, 0},
        {"not interactable", 60, 50, 62, 52, false, false, 0, 0},
        {"under a disabled button", 60, 50, 62, 52, true, true, 0, 0},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Frame f;
        f.widgets.push_back(widget(7, WidgetKind::Button, {20, 30, 100, 40}));
        f.widgets.back().interactable = c.interactable;
        if (c.shieldedByDisabled) {
            // Covers 40..100 by 40..70, which takes in both the press at (60, 50) and the release
            // at (62, 52). Being pushed last it is on top, and though disabled it must keep the
            // press from the button beneath.
            f.widgets.push_back(widget(8, WidgetKind::Button, {40, 40, 60, 30}));
            f.widgets.back().interactable = false;
        }
        const auto events = click(f, c.downX, c.downY, c.upX, c.upY);
        EXPECT_EQ(countOf(events, 7, Kind::Clicked), c.clicks);
        EXPECT_EQ(countOf(events, 7, Kind::Pressed), c.holds);
        EXPECT_EQ(countOf(events, 7, Kind::Released), c.holds);
        // The total rules out stray events, including those of widget 8. A click inside gives 1 +
        // 2 * 1 = 3, a press dragged off gives 0 + 2 * 1 = 2, and the other cases give none.
        EXPECT_EQ(events.size(), static_cast<size_t>(c.clicks + 2 * c.holds));
    }
}

TEST_F(UiPainterTest, HoverOverButtonIsReportedAsWantingTheMouse) {
    ui::Frame f;
    f.widgets.push_back(widget(1, WidgetKind::Button, {20, 30, 100, 40}));
    // (50, 50) lies within the button's 20..120 by 30..70; (250, 150) below is off it, and the
    // answer must change with that very frame.
    frame(f, UiPainter::MouseOverride{50, 50, false});
    EXPECT_TRUE(painter().wantsMouse());
    frame(f, UiPainter::MouseOverride{250, 150, false});
    EXPECT_FALSE(painter().wantsMouse());
}

TEST_F(UiPainterTest, DisabledButtonDrawsDimmed) {
    ui::Frame f;
    f.widgets.push_back(widget(1, WidgetKind::Button, {10, 10, 80, 40}));
    f.widgets.push_back(widget(2, WidgetKind::Button, {110, 10, 80, 40}));
    f.widgets[0].color = f.widgets[1].color = {0.9f, 0.9f, 0.9f, 1};
    f.widgets[1].interactable = false;
    frame(f);
    const Pixels p = read();
    EXPECT_GT(p.at(50, 30).r, 200);
    // Both buttons have the same colour, about 230 of 255 per channel. The disabled one has to be
    // clearly darker, yet the lower bound keeps it from vanishing into the background.
    EXPECT_LT(p.at(150, 30).r, 170);
    EXPECT_GT(p.at(150, 30).r, 40);
}

struct DragCase {
    const char* name;
    float toX;
    float expected;
};

// The value is minValue plus the range times the knob's share of its travel. For x 95 that is 10 +
// 20 * (95 - 50) / 180 = 15; for x 140 it is 10 + 20 * 90 / 180 = 20. Pointers beyond the travel
// are held to the ends, so x 300 gives 30 and x 0 gives 10.
TEST_F(UiPainterTest, SliderDragReportsValueWithinRange) {
    // Rect 40..240 wide, 20 high: the knob's centre travels 50..230, so x 140 is the middle.
    const DragCase cases[] = {
        {"to the middle", 140, 20},
        {"onto the knob's left stop", 50, 10},
        {"a quarter along the travel", 95, 15},
        {"past the right end", 300, 30},
        {"past the left end", 0, 10},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Frame f;
        f.widgets.push_back(widget(3, WidgetKind::Slider, {40, 90, 200, 20}));
        ui::Widget& s = f.widgets.back();
        s.minValue = 10;
        s.maxValue = 30;
        s.value = 25;
        const auto events = click(f, 200, 100, c.toX, 100);
        ASSERT_FALSE(events.empty());
        // The last event holds the value at the release point; earlier ones may report places
        // along the way, and the loop below keeps those in range too.
        EXPECT_EQ(events.back().id, 3u);
        EXPECT_EQ(events.back().kind, Kind::ValueChanged);
        EXPECT_NEAR(events.back().value, c.expected, 0.2f);
        for (const ui::Event& e : events) {
            EXPECT_GE(e.value, 10.f);
            EXPECT_LE(e.value, 30.f);
        }
    }
}

TEST_F(UiPainterTest, SliderHeldStillReportsAValueOnce) {
    ui::Frame f;
    f.widgets.push_back(widget(3, WidgetKind::Slider, {40, 90, 200, 20}));
    f.widgets.back().value = 0.9f;
    std::vector<ui::Event> all;
    // The pointer rests on the middle throughout. The first frame with the button down moves the
    // value from 0.9 to 0.5. The frame's own value stays 0.9, so the two further held frames would
    // report the same change again if the painter didn't remember what it last sent.
    for (bool down : {false, true, true, true, false}) {
        auto e = frame(f, UiPainter::MouseOverride{140, 100, down});
        all.insert(all.end(), e.begin(), e.end());
    }
    ASSERT_EQ(all.size(), 1u);
    EXPECT_NEAR(all[0].value, 0.5f, 0.01f);
}

TEST_F(UiPainterTest, ColorPickerDragsPickHueAndSaturationOrValue) {
    const ui::Rect r{40, 20, 240, 160};
    const auto l = engine::ColorPickerLayout::of(r);
    ui::Frame f;
    f.widgets.push_back(widget(9, WidgetKind::ColorPicker, r));
    ui::Widget& w = f.widgets.back();
    w.hue = 0.1f;
    w.saturation = 0.2f;
    w.brightness = 0.6f;

    // In the square: hue and saturation follow the pointer, value stays.
    const float sx = l.square.x + l.square.w * 0.5f, sy = l.square.y + l.square.h * 0.25f;
    // Hue grows from left to right and saturation falls from top to bottom, so half across gives
    // hue 0.5 and a quarter down gives 1 - 0.25 = 0.75. The press starts 5 pixels inside the
    // corner to be surely within the square.
    auto events = click(f, l.square.x + 5, l.square.y + 5, sx, sy);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Kind::ColorChanged);
    EXPECT_NEAR(events.back().hue, 0.5f, 0.01f);
    EXPECT_NEAR(events.back().saturation, 0.75f, 0.01f);
    EXPECT_FLOAT_EQ(events.back().brightness, 0.6f);

    // A drag begun on the bar moves only the value, even when it wanders over the square.
    events = click(f, l.bar.x + l.bar.w * 0.5f, l.bar.y + 2, sx, l.bar.y + l.bar.h * 0.75f);
    ASSERT_FALSE(events.empty());
    // The bar is 1 at its top and 0 at its foot: three quarters down leaves 0.25. The pointer's x
    // is over the square by then, so the part where the press began must own the drag until the
    // release.
    EXPECT_NEAR(events.back().brightness, 0.25f, 0.01f);
    for (const ui::Event& e : events) {
        // These are the widget's own values, not the 0.5 and 0.75 of the first drag, because the
        // events of that drag were never written back to the frame.
        EXPECT_FLOAT_EQ(e.hue, 0.1f);
        EXPECT_FLOAT_EQ(e.saturation, 0.2f);
    }
}

TEST_F(UiPainterTest, ColorPickerDrawsTheHueSquareAndTheValueBar) {
    const ui::Rect r{40, 20, 240, 160};
    const auto l = engine::ColorPickerLayout::of(r);
    ui::Frame f;
    f.widgets.push_back(widget(9, WidgetKind::ColorPicker, r));
    f.widgets.back().hue = 2.f / 3.f;  // the mark sits on blue at full saturation, out of the way
    f.widgets.back().saturation = 1.f;
    f.widgets.back().brightness = 1.f;
    frame(f);
    const Pixels p = read();
    // Reads the pixel at a fraction of the square, u to the right for hue and v down for falling
    // saturation.
    const auto at = [&](float u, float v) {
        return p.at(static_cast<int>(l.square.x + l.square.w * u),
                    static_cast<int>(l.square.y + l.square.h * v));
    };
    // Hue 0 is red, 1/3 green and 1/2 cyan. The probes sit slightly inside the edge, which is why
    // the limits have slack: at hue 0.02 and saturation 0.96 the red probe still has about 40 of
    // green and 10 of blue, 50 in all against a limit of 60.
    const Rgba red = at(0.02f, 0.04f), green = at(1.f / 3.f, 0.04f), cyan = at(0.5f, 0.04f);
    EXPECT_GT(red.r, 230);
    EXPECT_LT(red.g + red.b, 60);
    EXPECT_GT(green.g, 230);
    EXPECT_LT(green.r + green.b, 60);
    EXPECT_GT(cyan.g + cyan.b, 460);
    EXPECT_LT(cyan.r, 30);
    // Saturation falls to white at the bottom of the square.
    const Rgba bottom = at(0.5f, 0.98f);
    EXPECT_GT(bottom.r, 230);
    EXPECT_GT(bottom.g, 230);
    // The bar runs from the full colour (blue) at the top to black.
    const int bx = static_cast<int>(l.bar.x + l.bar.w * 0.5f);
    const Rgba top = p.at(bx, static_cast<int>(l.bar.y + 8)),
               foot = p.at(bx, static_cast<int>(l.bar.y + l.bar.h - 3));
    EXPECT_GT(top.b, 200);
    EXPECT_LT(top.r + top.g, 60);
    EXPECT_LT(foot.r + foot.g + foot.b, 30);
}

TEST_F(UiPainterTest, ToggleClickReportsTheFlippedState) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "was on" : "was off");
        ui::Frame f;
        f.widgets.push_back(widget(4, WidgetKind::Toggle, {20, 20, 120, 24}));
        f.widgets.back().isOn = on;
        const auto events = click(f, 30, 30, 30, 30);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, Kind::Toggled);
        // The event carries the state after the click, the opposite of the one the widget was
        // drawn with.
        EXPECT_EQ(events[0].isOn, !on);
    }
}

// A right-to-left toggle puts its box at the right end, where its line starts; the click still flips it.
TEST_F(UiPainterTest, ARightToLeftToggleDrawsItsBoxAtTheRight) {
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        ui::Frame f;
        f.widgets.push_back(widget(4, WidgetKind::Toggle, {20, 20, 120, 24}));
        f.widgets.back().color = {1, 1, 1, 1};
        f.widgets.back().rightToLeft = rightToLeft;
        frame(f);
        const Pixels p = read();
        // The box is as wide as the row is high, 24 pixels. The row spans x 20..140, so the box
        // takes 20..44 at the left or 116..140 at the right. A lit box fills over 300 of those 576
        // pixels, and the other end must be bare, as the toggle has no label.
        const int left = p.litIn({20, 20, 24, 24}), right = p.litIn({116, 20, 24, 24});
        EXPECT_GT(rightToLeft ? right : left, 300);
        EXPECT_EQ(rightToLeft ? left : right, 0);
        // x 128 is the middle of the right-hand box and x 30 is within the left-hand one, so each
        // click lands on the box as drawn.
        const auto events = click(f, rightToLeft ? 128 : 30, 30, rightToLeft ? 128 : 30, 30);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, Kind::Toggled);
    }
}

// An arrow's picture turned round for a right-to-left layout: its left column drawn at the right.
TEST_F(UiPainterTest, AFlippedImageDrawsItsPictureMirrored) {
    engine::Texture tex(2, 1, {1, 0, 0, 1});
    tex.setPixel(1, 0, {0, 1, 0, 1});
    // Nearest filtering without mipmaps gives every pixel the colour of a single texel, which lets
    // the checks below ask for exactly 255 and 0.
    tex.setFilter(engine::TextureFilter::Nearest);
    tex.setMipmaps(false);
    ui::Frame f;
    f.widgets.push_back(widget(6, WidgetKind::Image, {60, 40, 100, 100}));
    // The widget borrows the texture by pointer, so the texture has to live until the frame is
    // drawn.
    f.widgets.back().image = &tex;
    f.widgets.back().flipX = true;
    frame(f);
    const Pixels p = read();
    EXPECT_EQ(p.at(80, 90).g, 255) << "green at the left";
    EXPECT_EQ(p.at(80, 90).r, 0);
    EXPECT_EQ(p.at(140, 90).r, 255) << "red at the right";
    EXPECT_EQ(p.at(140, 90).g, 0);
}

// A fill method and amount, with four points that tell the painted part from the bare one.
struct FillCase {
    const char* name;
    ui::FillMethod method;
    float amount;
    // Probe points as fractions of the rect, and whether each must be painted.
    struct Probe {
        // Measured from the rect's top left corner, v running down: in the vertical case v 0.9 is
        // near the bottom.
        float u, v;
        bool lit;
    } probes[4];
};

// Horizontal fills from the left and vertical from the bottom. The radial fill starts at the top
// and turns clockwise about the centre: 0.25 paints the upper right quarter, and 0.75 leaves just
// the upper left one bare.
TEST_F(UiPainterTest, ImageFillPaintsOnlyTheFilledPart) {
    using M = ui::FillMethod;
    const FillCase cases[] = {
        {"horizontal half",
         M::Horizontal,
         0.5f,
         {{0.1f, 0.5f, true}, {0.45f, 0.1f, true}, {0.55f, 0.5f, false}, {0.9f, 0.9f, false}}},
        {"vertical half",
         M::Vertical,
         0.5f,
         {{0.5f, 0.9f, true}, {0.1f, 0.55f, true}, {0.5f, 0.45f, false}, {0.9f, 0.1f, false}}},
        {"radial quarter",
         M::Radial360,
         0.25f,
         {{0.75f, 0.25f, true}, {0.95f, 0.05f, true}, {0.25f, 0.25f, false}, {0.75f, 0.75f, false}}},
        {"radial three quarters",
         M::Radial360,
         0.75f,
         {{0.75f, 0.75f, true}, {0.25f, 0.75f, true}, {0.75f, 0.25f, true}, {0.25f, 0.25f, false}}},
        {"empty",
         M::Horizontal,
         0.f,
         {{0.1f, 0.5f, false}, {0.5f, 0.5f, false}, {0.9f, 0.5f, false}, {0.01f, 0.01f, false}}},
    };
    const ui::Rect r{60, 40, 160, 100};
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Frame f;
        f.widgets.push_back(widget(5, WidgetKind::Image, r));
        f.widgets.back().color = {1, 0, 0, 1};
        f.widgets.back().fill = c.method;
        f.widgets.back().fillAmount = c.amount;
        frame(f);
        const Pixels p = read();
        for (const auto& probe : c.probes) {
            // For example u 0.45 gives x = 60 + 0.45 * 160 = 132, just left of the half way line
            // at 140, while u 0.55 gives 148, just right of it.
            const int x = static_cast<int>(r.x + probe.u * r.w), y = static_cast<int>(r.y + probe.v * r.h);
            EXPECT_EQ(p.lit(x, y), probe.lit) << "at " << probe.u << ", " << probe.v;
        }
        // Nothing outside the rect.
        EXPECT_EQ(p.litIn({0, 0, kWidth, r.y}), 0);
        EXPECT_EQ(p.litIn({r.x + r.w, 0, kWidth - r.x - r.w, kHeight}), 0);
    }
}

TEST_F(UiPainterTest, HorizontalHalfFillColoursExactlyTheLeftHalf) {
    ui::Frame f;
    f.widgets.push_back(widget(5, WidgetKind::Image, {60, 40, 160, 100}));
    f.widgets.back().color = {0, 1, 0, 1};
    // No fill method is set, so this also holds the default to a horizontal fill from the left.
    // The edge falls on x = 60 + 160 / 2 = 140.
    f.widgets.back().fillAmount = 0.5f;
    frame(f);
    const Pixels p = read();
    // An exact count: a soft or shifted edge would lose pixels here or light some in the other
    // half.
    EXPECT_EQ(p.litIn({60, 40, 80, 100}), 80 * 100);
    EXPECT_EQ(p.litIn({140, 40, 80, 100}), 0);
    EXPECT_GT(p.at(100, 90).g, 250);
}

TEST_F(UiPainterTest, TexturedImageShowsItsTopRowAtTheTopTintedAndFilled) {
    // Rows top to bottom: red green / blue white.
    engine::Texture tex(2, 2, {1, 0, 0, 1});
    tex.setPixel(1, 0, {0, 1, 0, 1});
    tex.setPixel(0, 1, {0, 0, 1, 1});
    tex.setPixel(1, 1, {1, 1, 1, 1});
    tex.setFilter(engine::TextureFilter::Nearest);
    tex.setMipmaps(false);
    ui::Frame f;
    f.widgets.push_back(widget(6, WidgetKind::Image, {60, 40, 160, 100}));
    f.widgets.back().image = &tex;
    frame(f);
    Pixels p = read();
    // The texels cover 80 by 50 pixels each, split at x 140 and y 90, and each probe is well
    // inside one of them.
    EXPECT_EQ(p.at(80, 60).r, 255);
    EXPECT_EQ(p.at(200, 60).g, 255);
    EXPECT_EQ(p.at(200, 60).r, 0);
    EXPECT_EQ(p.at(80, 120).b, 255);
    EXPECT_EQ(p.at(80, 120).r, 0);
    EXPECT_EQ(p.at(200, 120).r + p.at(200, 120).g + p.at(200, 120).b, 3 * 255);

    f.widgets.back().color = {1, 1, 0.5f, 1};
    f.widgets.back().fillAmount = 0.5f;
    frame(f);
    p = read();
    // x 130 is 70 / 160 = 0.44 across the whole picture, within the red column. Were the picture
    // squeezed into the 80 filled pixels, the same x would be 70 / 80 = 0.88 across and show
    // green.
    EXPECT_EQ(p.at(130, 60).r, 255) << "the fill shows the texture's left half, not all of it squeezed";
    EXPECT_EQ(p.at(130, 60).g, 0);
    // The blue texel's 255 times the tint's 0.5 is about 128.
    EXPECT_NEAR(p.at(130, 120).b, 128, 2) << "tinted by the colour";
    EXPECT_FALSE(p.lit(180, 60)) << "the unfilled half";
}

TEST_F(UiPainterTest, ATurnedImageTurnsItsPictureAndAClipCutsIt) {
    // Rows top to bottom: red green / blue white; turned a quarter clockwise, red comes top-right.
    engine::Texture tex(2, 2, {1, 0, 0, 1});
    tex.setPixel(1, 0, {0, 1, 0, 1});
    tex.setPixel(0, 1, {0, 0, 1, 1});
    tex.setPixel(1, 1, {1, 1, 1, 1});
    tex.setFilter(engine::TextureFilter::Nearest);
    tex.setMipmaps(false);
    ui::Frame f;
    f.widgets.push_back(widget(6, WidgetKind::Image, {60, 40, 100, 100}));
    f.widgets.back().image = &tex;
    // A positive angle turns clockwise on screen. The rect is square, so after a quarter turn the
    // picture covers the same pixels and each colour has simply moved on by one corner.
    f.widgets.back().rotation = 3.14159265f / 2.f;
    frame(f);
    Pixels p = read();
    EXPECT_EQ(p.at(135, 65).r, 255);
    EXPECT_EQ(p.at(135, 65).g, 0) << "red top-right";
    EXPECT_EQ(p.at(85, 65).b, 255) << "blue top-left";
    EXPECT_EQ(p.at(135, 115).g, 255);
    EXPECT_EQ(p.at(135, 115).r, 0) << "green bottom-right";
    EXPECT_EQ(p.at(85, 115).r + p.at(85, 115).g + p.at(85, 115).b, 3 * 255) << "white bottom-left";

    f.widgets.back().rotation = 0;
    f.widgets.back().clipped = true;
    // The left half of the rect, x 60..110. The turn is undone first so that the clip alone
    // decides what is missing.
    f.widgets.back().clip = {60, 40, 50, 100};
    frame(f);
    p = read();
    EXPECT_TRUE(p.lit(80, 60));
    EXPECT_FALSE(p.lit(130, 60)) << "right of the clip";
    EXPECT_EQ(p.litIn({110, 40, 50, 100}), 0);
}

TEST_F(UiPainterTest, AlphaScalesEverythingOfAWidget) {
    ui::Frame f;
    f.widgets.push_back(widget(1, WidgetKind::Image, {10, 10, 100, 60}));
    f.widgets.push_back(widget(2, WidgetKind::Button, {120, 10, 100, 60}));
    f.widgets.push_back(widget(3, WidgetKind::Text, {10, 100, 200, 60}));
    for (ui::Widget& w : f.widgets) {
        w.color = {1, 1, 1, 1};
        w.textColor = {1, 1, 1, 1};
        w.text = "Alpha";
        w.alpha = 0.f;
    }
    // The point is on the button, so this shows that a widget with alpha 0 takes no input as well
    // as drawing nothing.
    const auto events = click(f, 150, 30, 150, 30);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(read().litIn({0, 0, kWidth, kHeight}), 0);

    for (ui::Widget& w : f.widgets) w.alpha = 0.5f;
    frame(f);
    // A point on the plain image, away from any text: white at half alpha over the black
    // background is about 128.
    const Rgba half = read().at(50, 40);
    EXPECT_NEAR(half.r, 128, 3);
}

TEST_F(UiPainterTest, BadWidgetDataIsLoggedAndSkipped) {
    ui::Frame f;
    f.widgets.push_back(widget(11, WidgetKind::Button, {20, 20, -5, 40}));
    f.widgets.push_back(widget(12, WidgetKind::Text, {20, 80, 100, 40}));
    f.widgets.back().text = "x";
    f.widgets.back().fontSize = std::numeric_limits<float>::quiet_NaN();
    f.widgets.push_back(widget(13, WidgetKind::Slider, {20, 140, 100, 20}));
    f.widgets.back().maxValue = std::numeric_limits<float>::infinity();
    f.widgets.push_back(widget(14, WidgetKind::Image, {200, 20, 50, 50}));
    f.widgets.back().fillAmount = std::numeric_limits<float>::quiet_NaN();
    // Both points lie on the slider with the infinite range, which must report nothing. Repeating
    // the click draws the same bad widgets over many frames, so the counts below prove one message
    // for each widget and not one for each frame.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(click(f, 50, 150, 60, 150).empty());
    // Each widget here has a single bad field and is left out as a whole; the image with the NaN
    // fill amount must not be painted full either.
    EXPECT_EQ(read().litIn({0, 0, kWidth, kHeight}), 0);
    EXPECT_EQ(engine::Log::count("widget 11 has a bad rect"), 1u);
    EXPECT_EQ(engine::Log::count("widget 12 has a bad font size"), 1u);
    EXPECT_EQ(engine::Log::count("widget 13 has a bad slider range"), 1u);
}

}  // namespace
TEST_F(UiPainterTest, CornerColoursBlendAcrossTheImage) {
    const ui::Rect r{60, 40, 160, 100};
    ui::Frame f;
    f.widgets.push_back(widget(6, WidgetKind::Image, r));
    auto& w = f.widgets.back();
    w.color = {1, 1, 1, 1};
    w.cornerColors = true;
    // Bottom-left, top-left, top-right, bottom-right: green at the top, red at the bottom.
    w.corners = {engine::Color{1, 0, 0, 1}, engine::Color{0, 1, 0, 1}, engine::Color{0, 1, 0, 1},
                 engine::Color{1, 0, 0, 1}};
    frame(f);
    const Pixels p = read();
    // The probes run down the centre column at 3, 97 and 50 percent of the height. Three percent
    // of the other colour is about 8 of 255, well within the limit of 25, and half way each
    // channel is near 128.
    const Rgba top = p.at(140, 43), bottom = p.at(140, 137), middle = p.at(140, 90);
    EXPECT_GT(top.g, 230);
    EXPECT_LT(top.r, 25);
    EXPECT_GT(bottom.r, 230);
    EXPECT_LT(bottom.g, 25);
    EXPECT_NEAR(middle.r, 128, 20) << "half way between";
    EXPECT_NEAR(middle.g, 128, 20);
}

}  // namespace ui_test
