/*
 * Checks a colour picker from its arithmetic up to its widget: the HSV and RGB conversions, the
 * component's value and notifications, and the layout that turns a pointer position into hue,
 * saturation and brightness. The last test follows a full round trip through the UI bridge:
 * collect copies the component's HSV into a frame widget, and apply routes an event back to the
 * component by that widget's id.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// Each channel may differ by 1e-5, because the conversions work in floats and need not land on the
// exact value.
void expectColor(Color a, Color b) {
    EXPECT_NEAR(a.r, b.r, 1e-5f);
    EXPECT_NEAR(a.g, b.g, 1e-5f);
    EXPECT_NEAR(a.b, b.b, 1e-5f);
}

TEST(HsvTest, ConvertsBothWaysAtThePrimariesAndBetween) {
    struct Case {
        Hsv hsv;
        Color rgb;
    };
    // Hue is a fraction of a full turn: 1/12 lies halfway between red at 0 and yellow at 1/6,
    // which gives green 0.5. For {0, 0.5, 0.8} the largest channel is 0.8 and the others are 0.8 *
    // (1 - 0.5) = 0.4. Grey and black have no hue of their own, so their rows use 0, which
    // rgbToHsv must return.
    const Case cases[] = {
        {{0.f, 1.f, 1.f}, {1, 0, 0}},
        {{1.f / 6.f, 1.f, 1.f}, {1, 1, 0}},
        {{1.f / 3.f, 1.f, 1.f}, {0, 1, 0}},
        {{0.5f, 1.f, 1.f}, {0, 1, 1}},
        {{2.f / 3.f, 1.f, 1.f}, {0, 0, 1}},
        {{5.f / 6.f, 1.f, 1.f}, {1, 0, 1}},
        {{1.f / 12.f, 1.f, 1.f}, {1, 0.5f, 0}},
        {{0.f, 0.5f, 0.8f}, {0.8f, 0.4f, 0.4f}},
        {{0.f, 0.f, 0.25f}, {0.25f, 0.25f, 0.25f}},
        {{0.f, 0.f, 0.f}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hsv.h);
        expectColor(hsvToRgb(c.hsv), c.rgb);
        const Hsv back = rgbToHsv(c.rgb);
        EXPECT_NEAR(back.h, c.hsv.h, 1e-5f);
        EXPECT_NEAR(back.s, c.hsv.s, 1e-5f);
        EXPECT_NEAR(back.v, c.hsv.v, 1e-5f);
    }
    expectColor(hsvToRgb({1.f, 1.f, 1.f}), {1, 0, 0});  // the hue circle closes
    // Out-of-range and NaN input is clamped, never read past a table.
    expectColor(hsvToRgb({7.f, -1.f, NAN}), {0, 0, 0});
    expectColor(hsvToRgb({-3.f, 2.f, 2.f}), {1, 0, 0});
}

TEST(ColorPickerTest, ChangesNotifyOnceAndQuietSetsNotAtAll) {
    testing_support::Harness h;
    auto* p = GameObject::create("Picker")->addComponent<ColorPicker>();
    int calls = 0;
    Color last;
    p->onValueChanged.addListener([&](Color c) {
        ++calls;
        last = c;
    });
    p->setColor({0, 1, 0});
    EXPECT_EQ(calls, 1);
    expectColor(last, {0, 1, 0});
    p->setColor({0, 1, 0});
    EXPECT_EQ(calls, 1) << "the same colour is no change";
    p->setColorWithoutNotify({1, 0, 0});
    EXPECT_EQ(calls, 1);
    expectColor(p->color(), {1, 0, 0});
    // Saturation 2 is clamped to 1 and value -1 to 0. The hue stays 0.5 although the colour is now
    // black, which a trip through RGB would lose.
    p->setHsv({0.5f, 2.f, -1.f});
    EXPECT_EQ(p->hsv(), (Hsv{0.5f, 1.f, 0.f}));
}

TEST(ColorPickerLayoutTest, SquareAndBarShareTheRectAndClampThePointer) {
    const auto l = ColorPickerLayout::of({100, 50, 250, 200});
    EXPECT_FLOAT_EQ(l.square.x, 100);
    EXPECT_FLOAT_EQ(l.bar.x + l.bar.w, 350);
    EXPECT_LT(l.square.x + l.square.w, l.bar.x);
    EXPECT_FLOAT_EQ(l.square.h, 200);
    EXPECT_FLOAT_EQ(l.bar.h, 200);
    // A quarter of the way across gives hue 0.25. The pointer is 150 of 200 down, and saturation
    // falls from 1 at the top to 0 at the bottom, so it is 1 - 0.75 = 0.25. The third argument
    // passes through as the value.
    const Hsv mid = l.squareAt(l.square.x + l.square.w * 0.25f, 50 + 150, 0.7f);
    EXPECT_NEAR(mid.h, 0.25f, 1e-5f);
    EXPECT_NEAR(mid.s, 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(mid.v, 0.7f);
    EXPECT_EQ(l.squareAt(-1000, -1000, 1), (Hsv{0, 1, 1}));
    EXPECT_EQ(l.squareAt(1000, 1000, 1), (Hsv{1, 0, 1}));
    EXPECT_FLOAT_EQ(l.barAt(50), 1.f);
    EXPECT_FLOAT_EQ(l.barAt(150), 0.5f);
    EXPECT_FLOAT_EQ(l.barAt(9999), 0.f);
}

TEST(ColorPickerTest, TheBridgeShowsItsColourAndHandsBackChanges) {
    testing_support::Harness h;
    auto* root = GameObject::create("Canvas");
    root->addComponent<UiRect>();
    root->addComponent<Canvas>();
    auto* go = GameObject::create("Picker", &root->transform());
    go->addComponent<UiRect>()->place({0.5f, 0.5f}, {200, 200});
    auto* p = go->addComponent<ColorPicker>();
    p->setHsvWithoutNotify({0.25f, 0.5f, 0.75f});
    int calls = 0;
    p->onValueChanged.addListener([&](Color) { ++calls; });

    UiBridge bridge;
    ui::Frame frame;
    bridge.collect(h.world(), 1280, 720, frame);
    ASSERT_EQ(frame.widgets.size(), 1u);
    const ui::Widget& w = frame.widgets[0];
    EXPECT_EQ(w.kind, ui::WidgetKind::ColorPicker);
    EXPECT_FLOAT_EQ(w.hue, 0.25f);
    EXPECT_FLOAT_EQ(w.saturation, 0.5f);
    EXPECT_FLOAT_EQ(w.brightness, 0.75f);

    ui::Event e{w.id, ui::Event::Kind::ColorChanged, 0.f, false};
    e.hue = 0.5f;
    e.saturation = 1.f;
    e.brightness = 1.f;
    bridge.apply({e});
    EXPECT_EQ(calls, 1);
    expectColor(p->color(), {0, 1, 1});
    p->interactable = false;
    // This hue differs from the one held, so without the lock the event would count as a change
    // and raise calls to 2.
    e.hue = 0.f;
    bridge.apply({e});
    EXPECT_EQ(calls, 1) << "a locked picker ignores the pointer";
}

}  // namespace
