#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/Widgets.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/localization/LanguageManager.h"
#include "game/localization/Languages.h"
#include "game/localization/TextLanguage.h"
#include "game/localization/TranslationCatalog.h"
#include "scenes/Hub.h"
#include "tests/window/OffscreenWindow.h"

// The pause menu, the settings page and the help page in each of the eleven languages, in a real window
// (SDL's offscreen driver): every shown label reads its language's record, and the drawn page changes
// with the language. The shots go to OPENCITY_SHOT_DIR as screens-<page>-<CODE>.png.

namespace {

using engine::GameObject;
using TavixTranslation::languages;

constexpr int kW = 1280, kH = 720;

using window_test::Shot;

// Mean absolute difference of two shots inside a box, 0..255.
double difference(const Shot& a, const Shot& b, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = static_cast<size_t>((y * a.w + x) * 4 + c);
                sum += std::abs(int(a.px[i]) - int(b.px[i]));
            }
    return sum / ((x1 - x0) * (y1 - y0) * 3);
}

class LanguageScreensWindowTest : public window_test::OffscreenWindowTest {
protected:
    void SetUp() override {
        makeWorld(3);
        openWindow(kW, kH);
    }

    // The city's hub over a plain camera, in English, with its pause menu open.
    PauseUI* pausedHub() {
        saved::Language.set("ENG");
        PauseUI* hub = nullptr;
        {
            engine::World::BuildScope scope(*world);
            auto* cam = GameObject::create("Main Camera");
            cam->setTag("MainCamera");
            auto* c = cam->addComponent<engine::Camera>();
            c->clearFlags = engine::CameraClear::SolidColor;
            c->backgroundColor = {0.2f, 0.25f, 0.3f};
            hub = scenes::addHub({.isRacing = false});
        }
        frames(2);
        hub->Pause();
        return hub;
    }
};

TEST_F(LanguageScreensWindowTest, PauseSettingsAndHelpInEveryLanguage) {
    PauseUI* hub = pausedHub();
    frames(3);
    ASSERT_TRUE(hub->isOnPause);
    ASSERT_TRUE(TavixTranslation::LanguageManager::Instance);
    const auto& records = TavixTranslation::TranslationCatalog::ensureLoaded().records();
    struct Page {
        const char* name;
        engine::UiContainer* cont;
        int x0, y0, x1, y1;  // where the page is drawn
    };
    const Page pages[] = {{"pause", hub->pauseCont.get(), 430, 25, 850, 645},
                          {"settings", hub->settingsCont.get(), 320, 35, 960, 635},
                          {"help", hub->questionCont.get(), 240, 150, 1040, 570}};
    const std::string dir = OPENCITY_SHOT_DIR;
    std::vector<std::vector<Shot>> shots(std::size(pages));
    for (size_t li = 0; li < languages().size(); ++li) {
        const std::string code = languages()[li].code;
        SCOPED_TRACE(code);
        TavixTranslation::LanguageManager::Instance->ChangeLanguage(code);
        for (size_t p = 0; p < std::size(pages); ++p) {
            // The pages open over the pause menu, as its buttons open them.
            hub->settingsCont->hide();
            hub->questionCont->hide();
            if (std::string(pages[p].name) == "help")
                hub->ShowHelp();
            else
                pages[p].cont->show();
            frames(20);  // past the panels' fade
            // Every label shown on the page reads this language's record.
            size_t labels = 0;
            for (auto* tl : world->findObjectsOfType<TavixTranslation::TextLanguage>()) {
                if (tl->key.empty()) continue;
                const engine::Transform* t = &tl->transform();
                while (t && t != &pages[p].cont->transform()) t = t->parent();
                if (!t) continue;
                ++labels;
                EXPECT_EQ(tl->getComponent<engine::Text>()->text, records.at(tl->key).text[li])
                    << pages[p].name << " " << tl->key;
                EXPECT_EQ(tl->getComponent<engine::Text>()->language, languages()[li].tag) << tl->key;
            }
            EXPECT_GE(labels, 3u) << pages[p].name;
            shots[p].push_back(shoot(dir + "/screens-" + pages[p].name + "-" + code + ".png"));
            ASSERT_EQ(shots[p].back().w, kW);
        }
    }
    // The drawn pages differ from the English ones: the text is drawn in each language.
    const size_t english = 1;
    for (size_t p = 0; p < std::size(pages); ++p)
        for (size_t li = 0; li < languages().size(); ++li) {
            if (li == english) continue;
            const Page& pg = pages[p];
            EXPECT_GT(difference(shots[p][english], shots[p][li], pg.x0, pg.y0, pg.x1, pg.y1), 0.5)
                << pg.name << " in " << languages()[li].code << " looks like English";
        }
}

// Arabic mirrors the pause menu's rows but not a slider's numbers: the gravity slider moves to the other
// side of its row, and its low end stays at its left, so the knob of a low value sits in the left quarter
// of the bar in both languages. Back in English the row is drawn where it was.
TEST_F(LanguageScreensWindowTest, TheGravitySliderMovesWithTheRowButKeepsItsDirection) {
    PauseUI* hub = pausedHub();
    frames(20);
    ASSERT_TRUE(hub->slider);
    hub->slider->setValueWithoutNotify(-17.f);  // 15% along the bar from its low end
    auto barOf = [&] {
        engine::UiBridge bridge;
        engine::ui::Frame f;
        bridge.collect(*world, kW, kH, f);
        for (const auto& w : f.widgets)
            if (w.id == hub->slider->instanceId()) return w.rect;
        ADD_FAILURE() << "the slider is not drawn";
        return engine::ui::Rect{};
    };
    // Brightness of the bar's middle line at a share of its length.
    auto brightness = [](const Shot& s, const engine::ui::Rect& r, float share) {
        const int x = static_cast<int>(r.x + share * r.w), y = static_cast<int>(r.y + r.h * 0.5f);
        const size_t i = static_cast<size_t>((y * s.w + x) * 4);
        return int(s.px[i]) + int(s.px[i + 1]) + int(s.px[i + 2]);
    };
    const std::string dir = OPENCITY_SHOT_DIR;
    const engine::ui::Rect english = barOf();
    const Shot en = shoot(dir + "/screens-gravity-ENG.png");
    TavixTranslation::LanguageManager::Instance->ChangeLanguage("AR");
    frames(1);
    const engine::ui::Rect arabic = barOf();
    const Shot ar = shoot(dir + "/screens-gravity-AR.png");
    ASSERT_EQ(ar.w, kW);
    EXPECT_NEAR(arabic.x, kW - english.x - english.w, 0.5f) << "the bar takes the mirrored place";
    EXPECT_GT(std::abs(arabic.x - english.x), 100.f);
    for (const auto& [s, r] : {std::pair{&en, english}, std::pair{&ar, arabic}}) {
        EXPECT_GT(brightness(*s, r, 0.15f), brightness(*s, r, 0.85f) + 150)
            << "the knob near the low end, at the left";
    }
    TavixTranslation::LanguageManager::Instance->ChangeLanguage("ENG");
    frames(1);
    const engine::ui::Rect back = barOf();
    EXPECT_EQ(back.x, english.x);
    EXPECT_EQ(back.w, english.w);
}

}  // namespace
