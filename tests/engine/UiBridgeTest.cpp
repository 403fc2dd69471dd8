/*
 * Builds small canvases, lets the bridge flatten them into a frame of widgets, and checks
 * placement, mirroring, clipping and text; input travels the other way, as events passed to apply.
 * Instance ids link the two sides: a widget carries its component's id, and an event names its
 * target by it. A frame is a snapshot, so a test has to collect again after changing a component.
 * Rectangles are in window pixels from the top left, with y growing downward.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

class UiBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* root = GameObject::create("Canvas");
        root->addComponent<UiRect>();
        root->addComponent<Canvas>();
        canvas = root;
    }
    // The anchor is a fraction of the parent's rectangle, from (0, 0) at the top left to (1, 1) at
    // the bottom right. The offset leads from that point to the child's centre; size and offset
    // are in reference pixels.
    GameObject* child(GameObject* parent, const char* name, Vec2 anchor, Vec2 size, Vec2 offset) {
        auto* go = GameObject::create(name, &parent->transform());
        go->addComponent<UiRect>()->place(anchor, size, offset);
        return go;
    }
    // Returns a pointer into f.widgets, so it is good only until that frame is filled again. Null
    // means that the component produced no widget.
    const ui::Widget* find(const ui::Frame& f, uint64_t id) {
        for (const auto& w : f.widgets)
            if (w.id == id) return &w;
        return nullptr;
    }
    testing_support::Harness h;
    GameObject* canvas = nullptr;
    UiBridge bridge;
    ui::Frame frame;
};

struct LayoutCase {
    float width, height;
    ui::Rect expected;
};
class UiLayoutTest : public UiBridgeTest, public ::testing::WithParamInterface<LayoutCase> {};

// A 200x100 (reference pixels) button anchored to the bottom-right corner, 20 px in from both edges:
// it scales with the window height and stays in the corner at any size.
TEST_P(UiLayoutTest, AnchoredRectanglesFollowTheWindow) {
    auto* b = child(canvas, "b", {1, 1}, {200, 100}, {-120, -70})->addComponent<Button>();
    bridge.collect(h.world(), GetParam().width, GetParam().height, frame);
    const ui::Widget* w = find(frame, b->instanceId());
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->rect.x, GetParam().expected.x, 0.01f);
    EXPECT_NEAR(w->rect.y, GetParam().expected.y, 0.01f);
    EXPECT_NEAR(w->rect.w, GetParam().expected.w, 0.01f);
    EXPECT_NEAR(w->rect.h, GetParam().expected.h, 0.01f);
}

// Only the height sets the scale. At 1080 it is 1080 / 720 = 1.5, so the size is 300x150, the
// offset (-180, -105), the centre (1740, 975) and the top left corner (1590, 900). At 640x720 the
// scale stays 1 and the button just follows the right edge: 640 - 120 - 100 = 420.
INSTANTIATE_TEST_SUITE_P(Sizes, UiLayoutTest,
                         ::testing::Values(LayoutCase{1280, 720, {1060, 600, 200, 100}},
                                           LayoutCase{1920, 1080, {1590, 900, 300, 150}},
                                           LayoutCase{640, 720, {420, 600, 200, 100}}));

TEST_F(UiBridgeTest, NestedRectsContainersAndInactiveObjects) {
    auto* panel = child(canvas, "panel", {0, 0}, {400, 300}, {200, 150});
    auto* container = panel->addComponent<UiContainer>();
    auto* label = child(panel, "label", {0.5f, 0.5f}, {100, 40}, {0, 0})->addComponent<Text>();
    label->text = "Hello";
    label->fontSize = 20;
    auto* hidden = child(panel, "hidden", {0.5f, 0.5f}, {10, 10}, {0, 0});
    hidden->addComponent<Image>();
    hidden->setActive(false);
    bridge.collect(h.world(), 1280, 720, frame);
    // The panel has no drawable component of its own, so the label is the only widget.
    ASSERT_EQ(frame.widgets.size(), 1u) << "inactive objects draw nothing";
    const auto& w = frame.widgets[0];
    EXPECT_EQ(w.kind, ui::WidgetKind::Text);
    EXPECT_EQ(w.text, "Hello");
    // The centre (200, 150) less half of 100x40 gives (150, 130).
    EXPECT_NEAR(w.rect.x, 150.f, 0.01f);  // panel at (0,0)-(400,300); label centred in it
    EXPECT_NEAR(w.rect.y, 130.f, 0.01f);
    container->hide();
    h.frames(3);  // a fade in real time: alpha drops, then the panel deactivates
    bridge.collect(h.world(), 1280, 720, frame);
    ASSERT_EQ(frame.widgets.size(), 1u);
    // The container sits on the panel, yet its fade shows in the label's widget: the alpha is
    // passed down to what the panel holds.
    EXPECT_LT(frame.widgets[0].alpha, 1.f);
    // Long enough for the fade to finish. The label then disappears because its panel is inactive,
    // not because its alpha is low.
    h.seconds(1.0);
    bridge.collect(h.world(), 1280, 720, frame);
    EXPECT_TRUE(frame.widgets.empty());
    EXPECT_FALSE(panel->activeSelf());
}

// A right-to-left layout mirrors each element inside its parent, so a nested element lands at the window's
// mirror image; a map's children keep their places inside the (mirrored) map; side-aligned texts and
// toggles swap sides; marked arrows turn round. Turned off, everything is where it was.
TEST_F(UiBridgeTest, ARightToLeftLayoutMirrorsThePlacesAndKeepsWhatAMapHolds) {
    GameObject* panel = child(canvas, "Panel", {0, 0}, {400, 300}, {220, 170});  // x 20..420
    auto* label = child(panel, "Label", {0, 0}, {100, 30}, {60, 25})->addComponent<Text>();
    label->text = "Name";
    label->alignment = TextAnchor::Left;
    auto* toggle = child(panel, "Toggle", {1, 1}, {120, 30}, {-70, -25})->addComponent<Toggle>();
    // Carries both a text and an image, to cover the two ways of turning round: characters are
    // swapped in a text, while an image is flipped.
    auto* arrow = child(panel, "Next", {1, 0}, {40, 40}, {-30, 30});
    arrow->getComponent<UiRect>()->flipInRightToLeft = true;
    arrow->addComponent<Text>()->text = "\u2192 >";
    auto* arrowImage = arrow->addComponent<Image>();
    GameObject* map = child(canvas, "Map", {1, 0}, {200, 200}, {-110, 110});  // x 1070..1270
    map->getComponent<UiRect>()->keepChildrenLeftToRight = true;
    auto* icon = child(map, "Icon", {0, 0}, {10, 10}, {25, 25})->addComponent<Image>();
    // A grandchild of the map: the rule set on the map has to reach deeper than its direct
    // children.
    auto* inner = child(&icon->gameObject(), "Dot", {0, 0}, {4, 4}, {2, 2})->addComponent<Image>();

    bridge.collect(h.world(), 1280, 720, frame);
    // Copied because the next collect fills the same frame again.
    const ui::Frame leftToRight = frame;
    UiLayout::RightToLeft = true;
    bridge.collect(h.world(), 1280, 720, frame);
    const ui::Frame rightToLeft = frame;
    // The switch is not tied to this test's canvas, so it goes back before the first assertion
    // that could end the test early.
    UiLayout::RightToLeft = false;
    bridge.collect(h.world(), 1280, 720, frame);

    auto rectIn = [&](const ui::Frame& f, const Component* c) { return find(f, c->instanceId())->rect; };
    for (const Component* c : std::initializer_list<const Component*>{label, toggle, arrowImage}) {
        const ui::Rect a = rectIn(leftToRight, c), b = rectIn(rightToLeft, c);
        // The label spans x 30..130, so its mirrored left edge is 1280 - 30 - 100 = 1150.
        EXPECT_NEAR(b.x, 1280 - a.x - a.w, 0.01f) << c->gameObject().name();
        // Compared exactly, since mirroring changes only the horizontal place.
        EXPECT_EQ(b.y, a.y);
        EXPECT_NEAR(b.w, a.w, 0.01f);
        EXPECT_TRUE(find(rightToLeft, c->instanceId())->rightToLeft);
    }
    EXPECT_EQ(find(rightToLeft, label->instanceId())->align, ui::TextAlign::Right);
    EXPECT_EQ(find(rightToLeft, arrow->getComponent<Text>()->instanceId())->text, "\u2190 <");
    EXPECT_TRUE(find(rightToLeft, arrowImage->instanceId())->flipX);
    EXPECT_FALSE(find(leftToRight, arrowImage->instanceId())->flipX);
    // The map moves to the left edge; its icons keep their places from its left edge.
    const ui::Rect mapWas = {1070, 10, 200, 200};
    for (const Component* c : std::initializer_list<const Component*>{icon, inner}) {
        const ui::Rect a = rectIn(leftToRight, c), b = rectIn(rightToLeft, c);
        // The mirrored map starts at 1280 - 1070 - 200 = 10. The icon begins 20 px into the map,
        // at 1090 before and at 30 after.
        EXPECT_NEAR(b.x - 10.f, a.x - mapWas.x, 0.01f) << c->gameObject().name();
        EXPECT_FALSE(find(rightToLeft, c->instanceId())->rightToLeft);
    }
    // Off again: exactly as before.
    ASSERT_EQ(frame.widgets.size(), leftToRight.widgets.size());
    // Compared without tolerance: the same layout is computed again, so a difference would mean
    // that the mirrored pass left something behind.
    for (size_t i = 0; i < frame.widgets.size(); ++i) {
        EXPECT_EQ(frame.widgets[i].rect.x, leftToRight.widgets[i].rect.x);
        EXPECT_EQ(frame.widgets[i].align, leftToRight.widgets[i].align);
        EXPECT_EQ(frame.widgets[i].text, leftToRight.widgets[i].text);
        EXPECT_FALSE(frame.widgets[i].rightToLeft);
    }
}

// The arrow's label is drawn turned round: each arrow and bracket becomes its partner.
TEST_F(UiBridgeTest, AMarkedArrowLabelTurnsRoundInARightToLeftLayout) {
    auto* b = child(canvas, "Previous", {0.5f, 0.5f}, {100, 40}, {0, 0})->addComponent<Button>();
    b->getComponent<UiRect>()->flipInRightToLeft = true;
    auto* t = b->gameObject().addComponent<Text>();
    t->text = "< Back (\u2190)";
    UiLayout::RightToLeft = true;
    bridge.collect(h.world(), 1280, 720, frame);
    EXPECT_EQ(find(frame, b->instanceId())->text, "> Back )\u2192(");
    t->text = "\u2192 Next \u00BB";
    bridge.collect(h.world(), 1280, 720, frame);
    EXPECT_EQ(find(frame, b->instanceId())->text, "\u2190 Next \u00AB");
    UiLayout::RightToLeft = false;
    bridge.collect(h.world(), 1280, 720, frame);
    // With the switch off the label reads as it was set, so the swap has not altered the
    // component's text.
    EXPECT_EQ(find(frame, b->instanceId())->text, "\u2192 Next \u00BB");
}

TEST_F(UiBridgeTest, EventsReachLiveInteractableControlsOnly) {
    auto* go = child(canvas, "b", {0.5f, 0.5f}, {100, 40}, {0, 0});
    auto* button = go->addComponent<Button>();
    int clicks = 0;
    button->onClick.addListener([&] { ++clicks; });
    auto* slider = child(canvas, "s", {0.5f, 0.8f}, {200, 20}, {0, 0})->addComponent<Slider>();
    // The range has to hold the 6.6 sent below, so that rounding alone decides the result.
    slider->maxValue = 10;
    slider->wholeNumbers = true;
    float changed = -1;
    slider->onValueChanged.addListener([&](float v) { changed = v; });
    auto* toggle = child(canvas, "t", {0.2f, 0.2f}, {30, 30}, {0, 0})->addComponent<Toggle>();
    bridge.collect(h.world(), 1280, 720, frame);
    // One batch for several controls. The last id belongs to no component and must be passed over
    // without upsetting the other events.
    bridge.apply({{button->instanceId(), ui::Event::Kind::Clicked},
                  {slider->instanceId(), ui::Event::Kind::ValueChanged, 6.6f},
                  {toggle->instanceId(), ui::Event::Kind::Toggled, 0, true},
                  {button->instanceId(), ui::Event::Kind::Pressed},
                  {999999, ui::Event::Kind::Clicked}});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(changed, 7.f) << "whole numbers round";
    EXPECT_TRUE(toggle->isOn());
    // Pressed is a state, not a single signal: it holds until a Released event arrives.
    EXPECT_TRUE(button->isPressed());
    bridge.apply({{button->instanceId(), ui::Event::Kind::Released}});
    EXPECT_FALSE(button->isPressed());
    // Changed with no new collect, so the check has to be made when the event arrives, not when
    // the frame was built.
    button->interactable = false;
    bridge.apply({{button->instanceId(), ui::Event::Kind::Clicked}});
    EXPECT_EQ(clicks, 1);
    Object::destroy(go);
    h.frames(1);
    bridge.apply({{button->instanceId(), ui::Event::Kind::Clicked}});  // a destroyed control: ignored
    EXPECT_EQ(clicks, 1);
}

}  // namespace

namespace {

// A mask clips what lies below it, nested masks clip to their overlap, and the element itself is not
// clipped; an image's turn reaches the painter in radians.
TEST_F(UiBridgeTest, MasksClipTheirChildrenAndImagesCarryTheirTurn) {
    GameObject* window = child(canvas, "window", {0, 0}, {200, 200}, {100, 100});  // 0..200
    window->addComponent<RectMask>();
    auto* frameImg = window->addComponent<Image>();
    // Centred at (100, 100) it spans -400..600, far past the window, so its clip can only come
    // from the mask.
    GameObject* picture = child(window, "picture", {0.5f, 0.5f}, {1000, 1000}, {0, 0});
    auto* pictureImg = picture->addComponent<Image>();
    // The turn affects how the picture is drawn, not the layout: the inner element is still placed
    // from the unturned rectangle, with its centre at (100, 100) + (100, 100).
    picture->getComponent<UiRect>()->rotationDegrees = 90.f;
    GameObject* inner = child(picture, "inner", {0.5f, 0.5f}, {100, 100}, {100, 100});  // 150..250 on screen
    inner->addComponent<RectMask>();
    auto* deep = child(inner, "deep", {0, 0}, {10, 10}, {0, 0})->addComponent<Image>();
    // A sibling of the window, with no mask above it.
    auto* outside = child(canvas, "outside", {0, 0}, {10, 10}, {500, 500})->addComponent<Image>();

    bridge.collect(h.world(), 1280, 720, frame);
    const ui::Widget* f = find(frame, frameImg->instanceId());
    const ui::Widget* p = find(frame, pictureImg->instanceId());
    const ui::Widget* d = find(frame, deep->instanceId());
    const ui::Widget* o = find(frame, outside->instanceId());
    ASSERT_TRUE(f && p && d && o);
    EXPECT_FALSE(f->clipped) << "a mask does not clip itself";
    ASSERT_TRUE(p->clipped);
    EXPECT_EQ(p->clip.x, 0.f);
    EXPECT_EQ(p->clip.w, 200.f);
    EXPECT_NEAR(p->rotation, 3.14159265f / 2.f, 1e-5f);
    ASSERT_TRUE(d->clipped);
    // The inner mask (150..250) reaches past the outer one (0..200): the clip is their overlap.
    EXPECT_EQ(d->clip.x, 150.f);
    // The overlap runs from 150 to 200, hence 50; the height works out the same way.
    EXPECT_EQ(d->clip.w, 50.f);
    EXPECT_EQ(d->clip.h, 50.f);
    EXPECT_EQ(d->rotation, 0.f) << "children are not turned";
    EXPECT_FALSE(o->clipped);
}

}  // namespace
