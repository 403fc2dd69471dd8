#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "engine/ui/Widgets.h"
#include "game/flow/SavedData.h"
#include "game/localization/Languages.h"
#include "game/localization/TranslationCatalog.h"
#include "scenes/SceneKit.h"
#include "scenes/SettingsPage.h"
#include "tests/window/OffscreenWindow.h"

// The settings page with its language panel open, beside a panel that shows one line in each of the
// eleven languages, in a real window (SDL's offscreen driver). The shots are written to
// OPENCITY_SHOT_DIR as languages.png (English, panel open) and languages-ar.png (after picking Arabic).

namespace {

using engine::GameObject;
using TavixTranslation::languages;

constexpr int kW = 1280, kH = 720;
constexpr float kSampleTop = 60, kSampleStep = 58;

struct Shot : window_test::Shot {
    // Bright pixels (the white text) in a box.
    int ink(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
                const unsigned char* p = &px[static_cast<size_t>((y * w + x) * 4)];
                n += p[0] > 170 && p[1] > 170 && p[2] > 170;
            }
        return n;
    }
};

class LanguageWindowTest : public window_test::OffscreenWindowTest {
protected:
    void SetUp() override {
        makeWorld(3);
        if (!openWindow(kW, kH)) return;
    }
    void TearDown() override { OffscreenWindowTest::TearDown(); }
    Shot shot(const std::filesystem::path& file) { return Shot{shoot(file)}; }
    void click(const std::string& name) {
        GameObject* go = GameObject::find(name);
        ASSERT_TRUE(go) << "no active object " << name;
        go->getComponent<engine::Button>()->click();
    }
};

TEST_F(LanguageWindowTest, SettingsPickerAndALineInEveryLanguage) {
    saved::Language.set("ENG");
    {
        engine::World::BuildScope scope(*world);
        GameObject* canvas = &scenes::addCanvas("Canvas")->gameObject();
        GameObject* settings = scenes::addPanel(canvas, "Settings", {0, 0.5f}, {640, 620}, {330, 0},
                                                {0.1f, 0.12f, 0.16f, 0.95f});
        scenes::addLabel(settings, "Title", "Settings", {0.5f, 0}, {600, 50}, {0, 40}, 34);
        scenes::addSettingsPage(settings);
        GameObject* samples = scenes::addPanel(canvas, "Samples", {1, 0.5f}, {600, 700}, {-310, 0},
                                               {0.1f, 0.12f, 0.16f, 0.95f});
        const auto& catalog = TavixTranslation::TranslationCatalog::ensureLoaded();
        const auto& record = catalog.records().at("sample.city");
        for (size_t i = 0; i < languages().size(); ++i) {
            engine::Text* t =
                scenes::addLabel(samples, std::string("Sample") + languages()[i].code, record.text[i],
                                 {0.5f, 0}, {570, 52}, {0, kSampleTop + kSampleStep * i}, 26);
            t->language = languages()[i].tag;
            t->bestFit = true;
            t->minSize = 12;
            t->maxSize = 30;
            t->alignment = languages()[i].code == std::string("AR") ? engine::TextAnchor::Right
                                                                    : engine::TextAnchor::Left;
        }
    }
    frames(2);
    click("LanguageButton");
    frames(2);
    const std::string dir = OPENCITY_SHOT_DIR;
    const Shot open = shot(dir + "/languages.png");
    ASSERT_EQ(open.w, kW);
    // Every sample line and every language button inks its box.
    for (size_t i = 0; i < languages().size(); ++i) {
        const int y = static_cast<int>(kSampleTop + kSampleStep * static_cast<float>(i));
        EXPECT_GT(open.ink(kW - 600, y - 20, kW - 20, y + 20), 300) << languages()[i].code;
    }
    EXPECT_GT(open.ink(40, 150, 620, 560), 4000) << "the language panel's buttons";

    click("LanguageAR");
    frames(2);
    EXPECT_EQ(saved::Language.get(), "AR");
    const Shot ar = shot(dir + "/languages-ar.png");
    ASSERT_EQ(ar.w, kW);
    // The page's language row now reads right to left in Arabic: its label and the current language
    // (the row's centre: 50 down to the page, 492 into it).
    EXPECT_GT(ar.ink(20, 522, 500, 562), 300);
    EXPECT_EQ(GameObject::find("LanguageButton")->getComponent<engine::Text>()->text, "العربية");
}

}  // namespace
