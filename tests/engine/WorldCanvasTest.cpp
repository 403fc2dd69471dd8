/*
 * Stands canvases in the 3D world and checks the widgets that the bridge makes of them as seen by
 * the main camera: place, size, narrowing, culling and drawing order. Each card holds one text,
 * which also serves as the key to find its widget, so texts have to differ within a frame. The
 * last test checks the camera's projection by itself, without the bridge.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// A camera at the origin looking down +Z with a 60 degree field of view, in a 1280 x 720 window: one
// unit at depth 10 spans 360 / tan(30°) / 10 pixels.
class WorldCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        cam = GameObject::create("Camera")->addComponent<Camera>();
        // collect is given no camera, so the bridge has to find one itself; the tag marks this one
        // as the main camera.
        cam->gameObject().setTag("MainCamera");
    }
    // The size is in the card's own pixels. At 0.01 units each, the default 200x50 makes a card of
    // 2 x 0.5 units. The label is returned, so the card's own transform is its parent.
    Text* card(Vec3 at, const char* text, Vec2 size = {200, 50}) {
        auto* go = GameObject::create(text);
        go->transform().setPosition(at);
        auto* c = go->addComponent<Canvas>();
        c->worldSpace = true;
        c->referenceResolution = size;
        c->unitsPerPixel = 0.01f;
        auto* label = GameObject::create("Label", &go->transform());
        label->addComponent<UiRect>();
        Text* t = label->addComponent<Text>();
        t->text = text;
        return t;
    }
    const ui::Widget* find(const std::string& text) const {
        for (const auto& w : frame.widgets)
            if (w.text == text) return &w;
        return nullptr;
    }
    testing_support::Harness h;
    Camera* cam = nullptr;
    UiBridge bridge;
    ui::Frame frame;
};

TEST_F(WorldCanvasTest, CardsStandAtTheirProjectionSizedByDistance) {
    // About 62.35 pixels per unit, so a card 2 units wide covers about 124.7 pixels at depth 10
    // and half that at depth 20.
    const float ppu10 = 360.f / std::tan(glm::radians(30.f)) / 10.f;
    struct Case {
        Vec3 at;
        // Centre and width in pixels. World y grows upward and screen y downward, so a height of 2
        // units is subtracted from 360. The width follows the depth along the view, 10, not the
        // longer straight distance.
        float cx, cy, w;
    };
    const Case cases[] = {
        {{0, 0, 10}, 640, 360, 2 * ppu10},
        {{0, 0, 20}, 640, 360, ppu10},
        {{1, 2, 10}, 640 + ppu10, 360 - 2 * ppu10, 2 * ppu10},
    };
    for (const Case& c : cases) {
        SetUp();
        Text* t = card(c.at, "tag");
        // The card faces the camera: its front (+Z) toward it.
        t->transform().parent()->lookAt(cam->transform().position());
        bridge.collect(h.world(), 1280, 720, frame);
        const ui::Widget* w = find("tag");
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR(w->rect.x + w->rect.w / 2, c.cx, 0.5f);
        EXPECT_NEAR(w->rect.y + w->rect.h / 2, c.cy, 0.5f);
        EXPECT_NEAR(w->rect.w, c.w, 0.5f);
        // The card is 200x50, so its height is a quarter of its width.
        EXPECT_NEAR(w->rect.h, c.w / 4, 0.5f);
        // The next round looks up the same text, so this card has to be gone by then; the frame
        // lets the destroy take effect.
        h->destroy(&t->transform().parent()->gameObject());
        h.frames(1);
    }
}

TEST_F(WorldCanvasTest, BehindFarAndTurnedAway) {
    card({0, 0, -5}, "behind");
    card({0, 0, 400}, "far");
    Text* side = card({0, 0, 10}, "side");
    side->transform().parent()->setRotation(Transform::fromEuler({0, 90, 0}));  // edge on
    bridge.collect(h.world(), 1280, 720, frame);
    EXPECT_EQ(find("behind"), nullptr);
    EXPECT_EQ(find("far"), nullptr);  // beyond the card's 150 m
    ASSERT_NE(find("side"), nullptr);
    const float full = 2 * 360.f / std::tan(glm::radians(30.f)) / 10.f;
    // Seen edge on, the true width would be 0; the floor is 15% of the full width, here about 18.7
    // pixels.
    EXPECT_NEAR(find("side")->rect.w, full * 0.15f, 0.5f);  // narrowed, never gone
}

TEST_F(WorldCanvasTest, TheTransformsScaleSizesTheCard) {
    Text* t = card({0, 0, 10}, "big");
    t->transform().parent()->lookAt(cam->transform().position());
    t->transform().parent()->setLocalScale(Vec3(1.5f));
    bridge.collect(h.world(), 1280, 720, frame);
    ASSERT_NE(find("big"), nullptr);
    // The scale multiplies the card's 2 units to 3, about 187 pixels at this depth.
    EXPECT_NEAR(find("big")->rect.w, 1.5f * 2 * 360.f / std::tan(glm::radians(30.f)) / 10.f, 0.5f);
}

TEST_F(WorldCanvasTest, FarCardsDrawFirstAndTheScreenUiOverAll) {
    auto* screen = GameObject::create("Hud");
    screen->addComponent<Canvas>();
    auto* label = GameObject::create("Label", &screen->transform());
    label->addComponent<UiRect>();
    label->addComponent<Text>()->text = "hud";
    // The screen canvas, near and far are created in exactly the reverse of the expected drawing
    // order, so creation order cannot pass for sorting.
    card({0, 0, 10}, "near");
    card({0, 0, 30}, "far");
    bridge.collect(h.world(), 1280, 720, frame);
    ASSERT_EQ(frame.widgets.size(), 3u);
    EXPECT_EQ(frame.widgets[0].text, "far");
    EXPECT_EQ(frame.widgets[1].text, "near");
    EXPECT_EQ(frame.widgets[2].text, "hud");
}

TEST(CameraTest, WorldToScreenFollowsTheCamera) {
    testing_support::Harness h;
    auto* cam = GameObject::create("Camera")->addComponent<Camera>();
    cam->transform().setPosition({5, 0, 0});
    cam->transform().setRotation(Transform::fromEuler({0, 90, 0}));  // looking down +X
    Vec3 s;
    ASSERT_TRUE(cam->worldToScreen({15, 0, 0}, 800, 600, s));
    EXPECT_NEAR(s.x, 400, 1e-3);
    EXPECT_NEAR(s.y, 300, 1e-3);
    // The third component is the depth in front of the camera in world units: 15 - 5 = 10.
    EXPECT_NEAR(s.z, 10, 1e-4);
    // A point to the camera's right lands right of the centre.
    ASSERT_TRUE(cam->worldToScreen({15, 0, -1}, 800, 600, s));
    EXPECT_GT(s.x, 400);
    // The origin lies 5 units behind the camera, and the call reports that by returning false.
    EXPECT_FALSE(cam->worldToScreen({0, 0, 0}, 800, 600, s));
}

}  // namespace
