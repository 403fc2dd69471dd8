#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/UiFrame.h"
#include "engine/ui/Widgets.h"
#include "game/flow/PauseUI.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/LocalServerHost.h"
#include "game/world/DayNight.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "tests/support/UiOwners.h"

using namespace engine;

namespace {

using testing_support::pathOf;

bool overlap(const ui::Rect& a, const ui::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The city's driving screen in a desktop window and on a touch screen, 1280 and 1024 wide: no two
// buttons share pixels, the day/night countdown covers neither a button nor the mini-map, and a lamp
// on a button (the online light) keeps off the button's text.
TEST(CityHudLayoutTest, ButtonsAndTheCountdownKeepApart) {
    for (const bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch" : "desktop");
        testing_support::Harness h(WorldConfig{.seed = 5});
        Input::TouchScreen = touch;
        scenes::registerScenes(h->sceneList());
        h->prefs().setInt("FirstCome", 1);
        h->prefs().setInt("Guide", 9);
        // Online, so the online panel shows (nothing answers there).
        ServerChoice::NetworkAllowed = true;
        h->prefs().setString("ServerURL", "http://127.0.0.1:9/");
        ASSERT_TRUE(h->loadSceneNow("FreeMap"));
        h.seconds(1.0);
        ASSERT_TRUE(DayNight::Instance && DayNight::Instance->dayNightUI);
        DayNight::Instance->dayNightUI->setActive(true);  // shown for the whole test
        h.frames(1);
        std::map<uint64_t, GameObject*> owner = testing_support::widgetOwners(h.world());
        for (const float width : {1280.f, 1024.f}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(width)));
            UiBridge bridge;
            ui::Frame frame;
            bridge.collect(h.world(), width, 720, frame);
            std::vector<const ui::Widget*> buttons;
            std::map<uint64_t, const ui::Widget*> buttonOf;                 // a button's object -> its widget
            std::vector<std::pair<const ui::Widget*, GameObject*>> badges;  // images on a button
            const ui::Widget *countdown = nullptr, *miniMap = nullptr;
            for (const ui::Widget& w : frame.widgets) {
                if (w.alpha <= 0.f || !owner.count(w.id)) continue;
                const std::string path = pathOf(*owner[w.id]);
                if (w.kind == ui::WidgetKind::Button) {
                    buttons.push_back(&w);
                    buttonOf[owner[w.id]->instanceId()] = &w;
                }
                const Transform* up = owner[w.id]->transform().parent();
                if (w.kind == ui::WidgetKind::Image && up && up->gameObject().getComponent<Button>())
                    badges.emplace_back(&w, &up->gameObject());
                if (path.ends_with("DayNightUI/Panel") && w.kind == ui::WidgetKind::Image) countdown = &w;
                if (path.ends_with("/MiniMap") && w.kind == ui::WidgetKind::Image) miniMap = &w;
            }
            ASSERT_TRUE(countdown && miniMap);
            EXPECT_GT(buttons.size(), 4u);
            EXPECT_FALSE(overlap(countdown->rect, miniMap->rect)) << "the countdown covers the mini-map";
            ASSERT_FALSE(badges.empty()) << "the online button's light";
            for (const auto& [badge, buttonObject] : badges) {
                ASSERT_TRUE(buttonOf.count(buttonObject->instanceId()));
                // The painter's text box: the button less its margin (as TextFitTest measures).
                ui::Rect text = buttonOf[buttonObject->instanceId()]->rect;
                const float pad = std::min(text.h * 0.25f, text.w * 0.1f);
                text.x += pad;
                text.w -= 2.f * pad;
                EXPECT_FALSE(overlap(badge->rect, text))
                    << pathOf(*owner[badge->id]) << " covers its button's text";
                // Nor does it touch a label beside the button (the nickname began right at the light).
                const ui::Rect clear{badge->rect.x - 8.f, badge->rect.y - 8.f, badge->rect.w + 16.f,
                                     badge->rect.h + 16.f};
                for (const ui::Widget& w : frame.widgets)
                    if (w.kind == ui::WidgetKind::Text && w.alpha > 0.f && owner.count(w.id) &&
                        !owner[w.id]->transform().isChildOf(&buttonObject->transform())) {
                        EXPECT_FALSE(overlap(clear, w.rect))
                            << pathOf(*owner[badge->id]) << " touches " << pathOf(*owner[w.id]);
                    }
            }
            for (size_t i = 0; i < buttons.size(); ++i) {
                EXPECT_FALSE(overlap(countdown->rect, buttons[i]->rect))
                    << "the countdown covers " << pathOf(*owner[buttons[i]->id]);
                for (size_t j = i + 1; j < buttons.size(); ++j)
                    EXPECT_FALSE(overlap(buttons[i]->rect, buttons[j]->rect))
                        << pathOf(*owner[buttons[i]->id]) << " and " << pathOf(*owner[buttons[j]->id]);
            }
        }
    }
}

// Every scene's first screen, 1280 wide, and the city's settings page over it: no two shown buttons
// share pixels (a scene's own way back must not sit on the hub's row, a page's last row not on its
// close button).
TEST(CityHudLayoutTest, NoScreenStacksButtons) {
    for (const SceneDef& def : scenes::sceneTable()) {
        SCOPED_TRACE(def.name);
        testing_support::Harness h(WorldConfig{.seed = 5});
        scenes::registerScenes(h->sceneList());
        h->prefs().setInt("FirstCome", 1);
        h->prefs().setInt("Guide", 9);
        ASSERT_TRUE(h->loadSceneNow(def.buildIndex));
        h.frames(30);
        const auto check = [&](const std::string& screen) {
            std::map<uint64_t, GameObject*> owner = testing_support::widgetOwners(h.world());
            UiBridge bridge;
            ui::Frame frame;
            bridge.collect(h.world(), 1280, 720, frame);
            std::vector<const ui::Widget*> buttons;
            for (const ui::Widget& w : frame.widgets)
                if (w.alpha > 0.f && owner.count(w.id) && w.kind == ui::WidgetKind::Button)
                    buttons.push_back(&w);
            for (size_t i = 0; i < buttons.size(); ++i)
                for (size_t j = i + 1; j < buttons.size(); ++j)
                    EXPECT_FALSE(overlap(buttons[i]->rect, buttons[j]->rect))
                        << screen << ": " << pathOf(*owner[buttons[i]->id]) << " and "
                        << pathOf(*owner[buttons[j]->id]);
        };
        check("first screen");
        if (def.name == "FreeMap" && PauseUI::Instance && PauseUI::Instance->settingsCont) {
            PauseUI::Instance->settingsCont->show();
            h.seconds(1.0);
            check("settings");
        }
    }
}

// The banner draws over every canvas: the pause menu and its pages end above it, on a desktop (banner
// bottom right) and on a touch screen (bottom centre), 1280 and 1024 wide.
TEST(CityHudLayoutTest, TheBannerCoversNoMenuOrPage) {
    for (const bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch" : "desktop");
        testing_support::Harness h(WorldConfig{.seed = 5});
        Input::TouchScreen = touch;
        scenes::registerScenes(h->sceneList());
        h->prefs().setInt("FirstCome", 1);
        h->prefs().setInt("Guide", 9);
        ASSERT_TRUE(h->loadSceneNow("FreeMap"));
        h.seconds(1.0);
        PauseUI* hub = PauseUI::Instance.get();
        ASSERT_TRUE(hub && hub->pauseCont && hub->settingsCont && hub->questionCont);
        hub->pauseCont->show();
        hub->settingsCont->show();
        hub->questionCont->show();
        h.seconds(1.0);
        std::map<uint64_t, GameObject*> owner = testing_support::widgetOwners(h.world());
        for (const float width : {1280.f, 1024.f}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(width)));
            UiBridge bridge;
            ui::Frame frame;
            bridge.collect(h.world(), width, 720, frame);
            const ui::Widget* banner = nullptr;
            std::vector<const ui::Widget*> pages;
            for (const ui::Widget& w : frame.widgets) {
                if (w.alpha <= 0.f || !owner.count(w.id) || w.kind != ui::WidgetKind::Image) continue;
                const std::string path = pathOf(*owner[w.id]);
                if (path.ends_with("/HouseBanner")) banner = &w;
                if (path == "Hub/PauseMenu" || path == "Hub/Settings" || path == "Hub/Help")
                    pages.push_back(&w);
            }
            ASSERT_TRUE(banner) << "the banner shows";
            ASSERT_EQ(pages.size(), 3u) << "the pause menu, the settings page and the help page";
            for (const ui::Widget* page : pages)
                EXPECT_FALSE(overlap(banner->rect, page->rect))
                    << pathOf(*owner[page->id]) << " runs under the banner (bottom "
                    << page->rect.y + page->rect.h << ", banner top " << banner->rect.y << ")";
        }
    }
}

// The online panel's "in room" mark shows only while a room is joined: not while the session still
// waits for a server that does not answer, nor after playing offline.
TEST(CityHudLayoutTest, TheRoomMarkShowsOnlyInARoom) {
    testing_support::Harness h(WorldConfig{.seed = 5});
    scenes::registerScenes(h->sceneList());
    h->prefs().setInt("FirstCome", 1);
    h->prefs().setInt("Guide", 9);
    ServerChoice::NetworkAllowed = true;
    h->prefs().setString("ServerURL", "http://127.0.0.1:9/");
    ASSERT_TRUE(h->loadSceneNow("FreeMap"));
    h.seconds(1.0);
    auto* session = h->findObjectOfType<CoolMultiplayerManager>();
    GameObject* mark = session ? session->_inGameContainer.get() : nullptr;
    ASSERT_TRUE(session && mark);
    EXPECT_FALSE(mark->activeInHierarchy()) << "no room joined yet";
    session->JoinRoomResult();
    h.frames(2);
    EXPECT_TRUE(mark->activeInHierarchy());
    session->PlayOffline();
    h.frames(2);
    EXPECT_FALSE(mark->activeInHierarchy());
}

}  // namespace
