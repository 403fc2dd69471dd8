/*
 * Checks where the driving screen's widgets end up at given window sizes, without opening a
 * window. Each test loads a real scene, lets it run for a moment, then has a UiBridge collect the
 * world's interface into a frame and compares rectangles in that frame. The same running world is
 * laid out again for each width, so only the layout differs between those passes. One test guards
 * the banner's place in the city, the other the view of the checkpoint arrow at the start of a
 * race.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/components/Camera.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/UiFrame.h"
#include "game/events/CheckPointArrow.h"
#include "game/services/AdsManager.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// The comparisons are strict, so rectangles that only share an edge do not overlap: one from x = 0
// to 10 and one starting at 10 are clear of each other.
bool overlap(const ui::Rect& a, const ui::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The city's driving screen as the window lays it out: the banner shares its place with nothing, on a
// desktop (no pedals) and on a touch screen (pedals in both bottom corners).
TEST(DrivingHudLayoutTest, TheBannerCoversNothingAndThePedalsShowOnlyOnTouch) {
    for (const bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch" : "desktop");
        testing_support::Harness h(WorldConfig{.seed = 5});
        Input::TouchScreen = touch;
        scenes::registerScenes(h->sceneList());
        h->prefs().setInt("FirstCome", 1);
        h->prefs().setInt("Guide", 9);
        ASSERT_TRUE(h->loadSceneNow("FreeMap"));
        h.seconds(2.0);
        ASSERT_NE(AdsManager::Instance, nullptr);
        AdsManager::Instance->ShowBanner();
        h.frames(1);
        for (const float width : {1280.f, 1024.f}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(width)));
            UiBridge bridge;
            ui::Frame frame;
            bridge.collect(h.world(), width, 720, frame);
            const auto& ws = frame.widgets;
            const ui::Widget* banner = nullptr;
            bool pedals = false;
            for (const ui::Widget& w : ws) {
                // Fully transparent widgets are still collected, so they are skipped here and in
                // the loop below; otherwise hidden controls would count as shown.
                if (w.alpha <= 0.f) continue;
                // The banner is recognised by its text. The pointer leads into the frame's own
                // list, so it is valid only while that frame is left unchanged.
                if (w.text == "house ad: open city") banner = &w;
                if (w.text == "GAS") pedals = true;
            }
            EXPECT_EQ(pedals, touch);
            ASSERT_NE(banner, nullptr) << "the banner is on screen";
            const ui::Rect b = banner->rect;
            EXPECT_LE(b.w, 330.f);
            EXPECT_LE(b.h, 60.f);
            for (const ui::Widget& w : ws) {
                if (w.alpha <= 0.f || &w == banner) continue;
                // The mini-map's big map image shows only through its mask.
                const ui::Rect seen = w.clipped ? w.clip : w.rect;
                // Widgets with exactly the banner's rectangle are taken as parts of it, not as
                // something it covers.
                const bool bannerItself = seen.x == b.x && seen.y == b.y && seen.w == b.w && seen.h == b.h;
                if (bannerItself || (seen.w >= width && seen.h >= 720)) continue;  // full-screen layers
                EXPECT_FALSE(overlap(seen, b)) << "the banner covers '" << w.text << "' at " << seen.x << ","
                                               << seen.y << " " << seen.w << "x" << seen.h;
            }
        }
    }
}

// The start of a race: the checkpoint arrow over the player's car shows its tip under the countdown,
// not behind it, in a 16:9, a 4:3 and a wide window.
TEST(DrivingHudLayoutTest, TheCountdownLeavesTheCheckpointArrowClear) {
    testing_support::Harness h(WorldConfig{.seed = 3});
    scenes::registerScenes(h->sceneList());
    ASSERT_TRUE(h->loadSceneNow("Racing_0"));
    h.seconds(1.5);
    auto* arrow = h->findObjectOfType<CheckPointArrow>();
    ASSERT_TRUE(arrow && Camera::main());
    auto* mesh = arrow->getComponent<MeshRenderer>();
    ASSERT_TRUE(mesh && mesh->mesh && mesh->mesh->vertexCount() > 0);
    // At a height of 720 these widths give ratios of 16:9, 4:3 and about 2.4:1.
    for (const float width : {1280.f, 960.f, 1720.f}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(width)));
        UiBridge bridge;
        ui::Frame frame;
        bridge.collect(h.world(), width, 720, frame);
        const ui::Widget* count = nullptr;
        // The countdown has no text to search for, so it is picked out as the visible image of
        // exactly 200 by 160; changing its size means changing this test.
        for (const ui::Widget& w : frame.widgets)
            if (w.alpha > 0.f && w.kind == ui::WidgetKind::Image && w.rect.w == 200.f && w.rect.h == 160.f)
                count = &w;
        ASSERT_NE(count, nullptr) << "the countdown is on screen";
        // Screen y grows downwards, so the search starts at the window's bottom edge and the
        // smallest projected y is the arrow's highest point. Vertices that worldToScreen rejects
        // are left out.
        float top = 720.f;
        for (const Vec3& p : mesh->mesh->positions) {
            Vec3 at;
            if (Camera::main()->worldToScreen(arrow->transform().transformPoint(p), width, 720, at))
                top = std::min(top, at.y);
        }
        EXPECT_GT(top, count->rect.y + count->rect.h) << "the arrow's tip lies behind the countdown";
    }
}

}  // namespace
