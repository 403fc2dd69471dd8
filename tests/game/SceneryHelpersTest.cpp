/*
 * Tests helpers that colour panels and hide objects by device. VerticalGradient is run first on
 * hand-made vertices, then through UiBridge, where its colours must arrive as the widget's four
 * corners. HideOnPlatform runs over a table of devices, faked through Platform's overrides, with
 * both ways of hiding. A restart before each case clears the overrides of the one before.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/services/Platform.h"
#include "game/world/HideOnPlatform.h"
#include "game/world/VerticalGradient.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

using Bytes = std::array<uint8_t, 4>;

// Corners run bottom-left, top-left, top-right, bottom-right, with y growing downwards, so y = 10
// is the bottom edge. The colour checks by index rest on this order.
std::vector<UiVertex> quad(Bytes c) {
    return {{{0, 10}, c}, {{0, 0}, c}, {{10, 0}, c}, {{10, 10}, c}};
}

struct GradientCase {
    const char* what;
    Bytes own;
    Bytes bottom, top;  // expected bottom and top vertices
};

TEST(VerticalGradientTest, BottomToTopTimesTheElementsColour) {
    testing_support::Harness h;
    auto* go = GameObject::create("Panel");
    auto* g = go->addComponent<VerticalGradient>();
    g->topColor = {1, 0, 0, 1};
    g->bottomColor = {0, 0.5f, 1, 0.5f};
    // Each channel is the gradient times the element's own colour, rounded: bottom green 0.5 * 255
    // = 127.5 gives 128, and with an own alpha of 128 the bottom alpha is 0.5 * 128 = 64.
    const GradientCase cases[] = {
        {"white element", {255, 255, 255, 255}, {0, 128, 255, 128}, {255, 0, 0, 255}},
        {"tinted element", {128, 255, 0, 255}, {0, 128, 0, 128}, {128, 0, 0, 255}},
        {"half transparent", {255, 255, 255, 128}, {0, 128, 255, 64}, {255, 0, 0, 128}},
    };
    for (const GradientCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = quad(c.own);
        g->ModifyMesh(v);
        EXPECT_EQ(v[0].color, c.bottom);
        EXPECT_EQ(v[1].color, c.top);
        EXPECT_EQ(v[2].color, c.top);
        EXPECT_EQ(v[3].color, c.bottom);
        EXPECT_EQ(v[2].position, Vec2(10, 0)) << "positions stay";
    }
    // Only a quad's worth: further vertices (a text's) keep their colour; off, nothing changes.
    std::vector<UiVertex> longer = quad({255, 255, 255, 255});
    longer.push_back({{5, 5}, {10, 20, 30, 40}});
    g->ModifyMesh(longer);
    EXPECT_EQ(longer[4].color, (Bytes{10, 20, 30, 40}));
    g->setEnabled(false);
    auto v = quad({255, 255, 255, 255});
    g->ModifyMesh(v);
    EXPECT_EQ(v[1].color, (Bytes{255, 255, 255, 255}));
}

TEST(VerticalGradientTest, TheUiDrawsTheImageWithItsCorners) {
    testing_support::Harness h;
    auto* root = GameObject::create("Canvas");
    root->addComponent<UiRect>();
    root->addComponent<Canvas>();
    auto* panel = GameObject::create("Panel", &root->transform());
    panel->addComponent<UiRect>()->place({0.5f, 0.5f}, {200, 50});
    auto* img = panel->addComponent<Image>();
    img->color = {1, 1, 1, 0.5f};
    auto* g = panel->addComponent<VerticalGradient>();
    g->topColor = {0, 1, 0, 1};
    g->bottomColor = {0, 0, 0, 1};
    UiBridge bridge;
    ui::Frame frame;
    bridge.collect(h.world(), 1280, 720, frame);
    ASSERT_EQ(frame.widgets.size(), 1u);
    const ui::Widget& w = frame.widgets[0];
    ASSERT_TRUE(w.cornerColors);
    EXPECT_NEAR(w.corners[1].g, 1.f, 1e-6f) << "top-left";
    EXPECT_NEAR(w.corners[2].g, 1.f, 1e-6f) << "top-right";
    EXPECT_NEAR(w.corners[0].g, 0.f, 1e-6f) << "bottom-left";
    // The alpha passes through a byte: 0.5 becomes 128, and 128/255 is about 0.50196, which misses
    // 0.5 by far more than the tolerance.
    EXPECT_NEAR(w.corners[3].a, 128 / 255.f, 1e-6f) << "the image's own alpha";
    g->setEnabled(false);
    // The same frame is collected into again, so w is not used from here on: its reference may no
    // longer be valid.
    bridge.collect(h.world(), 1280, 720, frame);
    EXPECT_FALSE(frame.widgets.back().cornerColors) << "off: drawn in its plain colour";
}

// Counts its updates, which shows whether the object's scripts still run.
struct Updates : Component {
    int n = 0;
    void update() override { ++n; }
};

// mobile and ios describe the faked device; desktop, android and iosOk are the component's flags;
// stays is the expected outcome for both ways of hiding.
struct PlatformCase {
    const char* device;
    bool mobile, ios;
    bool desktop, android, iosOk;
    bool stays;
};

TEST(HideOnPlatformTest, EachDeviceKeepsWhatIsAvailableOnIt) {
    // An iOS device also counts as mobile, yet only its own flag may decide: with android true and
    // iosOk false, the last row must hide.
    const PlatformCase cases[] = {
        {"desktop", false, false, true, false, false, true},
        {"desktop", false, false, false, true, true, false},
        {"android", true, false, true, true, false, true},
        {"android", true, false, true, false, true, false},
        {"iOS", true, true, false, false, true, true},
        {"iOS", true, true, true, true, false, false},
    };
    testing_support::Harness h;
    for (const PlatformCase& c : cases) {
        for (bool withScale : {false, true}) {
            SCOPED_TRACE(std::string(c.device) + (withScale ? " by scale" : " by deactivation"));
            h.restart();
            Platform::setMobileOverride(c.mobile);
            Platform::setIOSOverride(c.ios);
            GameObject* go = nullptr;
            Updates* ticks = nullptr;
            {
                World::BuildScope scope(h.world());
                go = GameObject::create("Shortcut");
                // A scale of 2 differs from both the hidden 0 and a plain 1, so a scale that was
                // reset instead of left alone would be noticed.
                go->transform().setLocalScale({2, 2, 2});
                auto* hide = go->addComponent<HideOnPlatform>();
                hide->AvailableOnDesktop = c.desktop;
                hide->AvailableOnAndroid = c.android;
                hide->AvailableOnIOS = c.iosOk;
                hide->HideWithScale = withScale;
                ticks = go->addComponent<Updates>();
            }
            h.frames(3);
            if (c.stays) {
                EXPECT_TRUE(go->activeSelf());
                EXPECT_EQ(go->transform().localScale(), Vec3(2));
            } else if (withScale) {
                EXPECT_TRUE(go->activeSelf()) << "stays active, its scripts running";
                EXPECT_EQ(go->transform().localScale(), Vec3(0));
                EXPECT_EQ(ticks->n, 3);
            } else {
                EXPECT_FALSE(go->activeSelf());
                // Not one update may run: the object has to be inactive before the first frame
                // reaches its scripts.
                EXPECT_EQ(ticks->n, 0);
            }
        }
    }
}

TEST(PlatformTest, TheAnswersDoNotDependOnTheOrderOfTheQuestions) {
    testing_support::Harness h;
    Platform::setIOSOverride(true);
    // Declarators are evaluated from left to right, so iOS is asked about first here and second
    // after the restart.
    const bool iosFirst = Platform::isIOSMobile(), mobileSecond = Platform::isMobile();
    h.restart();
    Platform::setIOSOverride(true);
    const bool mobileFirst = Platform::isMobile(), iosSecond = Platform::isIOSMobile();
    EXPECT_EQ(iosFirst, iosSecond);
    EXPECT_EQ(mobileFirst, mobileSecond);
    EXPECT_TRUE(mobileFirst) << "an iOS device is a mobile one";
    h.restart();
    EXPECT_FALSE(Platform::isIOSMobile()) << "this build is a desktop one";
}

}  // namespace
