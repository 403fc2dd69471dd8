#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/UiFrame.h"
#include "engine/ui/Widgets.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/DriftTimer.h"
#include "game/events/Player.h"
#include "game/events/RacingManager.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/PauseUI.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "tests/support/UiOwners.h"

using namespace engine;

namespace {

// Every text shown on the hub's result panels (`panels`, children of the hub's canvas) lies on an
// opaque panel: a result screen over a bright finish line would show the scene through its rows.
size_t expectOpaqueBehindEveryText(World& world, const ui::Frame& frame,
                                   std::initializer_list<std::string_view> panels) {
    std::map<uint64_t, GameObject*> owner = testing_support::widgetOwners(world);
    auto onPanel = [&](uint64_t id) {
        if (!owner.count(id)) return false;
        for (const Transform* t = &owner[id]->transform(); t; t = t->parent()) {
            const Transform* up = t->parent();
            if (up && !up->parent() && up->gameObject().name() == "Hub")
                return std::find(panels.begin(), panels.end(), t->gameObject().name()) != panels.end();
        }
        return false;
    };
    const auto& ws = frame.widgets;
    size_t checked = 0;
    for (size_t i = 0; i < ws.size(); ++i) {
        if (ws[i].alpha <= 0.f || ws[i].text.empty() || !onPanel(ws[i].id)) continue;
        ++checked;
        const float cx = ws[i].rect.x + ws[i].rect.w * 0.5f, cy = ws[i].rect.y + ws[i].rect.h * 0.5f;
        bool opaque = false;
        for (size_t j = 0; j < i && !opaque; ++j)
            opaque = ws[j].kind == ui::WidgetKind::Image && ws[j].rect.contains(cx, cy) &&
                     ws[j].alpha * ws[j].color.a >= 0.99f;
        EXPECT_TRUE(opaque) << "the scene shows through behind '" << ws[i].text << "'";
    }
    return checked;
}

// The finish of a race as the window lays it out: with the double-reward offer open, every text and
// button on screen is the topmost thing at its centre, in a wide, a 16:9 and a 4:3 window.
TEST(RaceFinishLayoutTest, NothingCoversTheResultsOrTheirButtons) {
    testing_support::Harness h(WorldConfig{.seed = 3});
    scenes::registerScenes(h->sceneList());
    h->prefs().setInt("Enemies", 8);
    h->prefs().setInt("FutureMoney", 700);
    ASSERT_TRUE(h->loadSceneNow("Racing_0"));
    h.seconds(6.0);
    ASSERT_TRUE(RacingManager::Instance && RacingManager::Instance->isStarted);
    Player* me = CarSpawner::Instance->playerCar->getComponent<Player>();
    const int last = CheckPointSystem::Instance->count();
    me->curCheckPoint = last;
    me->nextCheckPoint = last + 1;
    CheckPointSystem::Instance->NextPoint(last);
    // The offer opens after a second; an interstitial at the finish closes by itself after five.
    h.seconds(6.5);
    ASSERT_TRUE(PauseUI::Instance->doubleRewardCont->isVisible());

    struct Window {
        float w, h;
    };
    for (const Window win : {Window{1280, 720}, Window{1024, 768}, Window{2560, 1080}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(win.w)) + "x" + std::to_string(static_cast<int>(win.h)));
        UiBridge bridge;
        ui::Frame frame;
        bridge.collect(h.world(), win.w, win.h, frame);
        const auto& ws = frame.widgets;
        int buttons = 0, checked = 0;
        bool offer = false;
        for (size_t i = 0; i < ws.size(); ++i) {
            const ui::Widget& w = ws[i];
            if (w.alpha <= 0.f || w.text.empty()) continue;
            ++checked;
            if (w.kind == ui::WidgetKind::Button) ++buttons;
            if (w.text.find("Double") != std::string::npos) offer = true;
            const float cx = w.rect.x + w.rect.w * 0.5f, cy = w.rect.y + w.rect.h * 0.5f;
            EXPECT_TRUE(cx >= 0 && cx < win.w && cy >= 0 && cy < win.h) << "'" << w.text << "' on screen";
            for (size_t j = i + 1; j < ws.size(); ++j)
                if (ws[j].alpha > 0.f && ws[j].rect.contains(cx, cy))
                    ADD_FAILURE() << "'" << w.text << "' lies under '" << ws[j].text << "' (widget " << j
                                  << ")";
        }
        EXPECT_GE(expectOpaqueBehindEveryText(h.world(), frame, {"Finish", "DoubleReward"}), 10u);
        EXPECT_TRUE(offer) << "the double-reward offer is on screen";
        EXPECT_GE(buttons, 3) << "the panel's two buttons and the offer";
        EXPECT_GE(checked, 20) << "the rows and the table were laid out";
    }
}

// A drift event's time-up screen: its prize, the race bests and the records, all on opaque panels.
TEST(RaceFinishLayoutTest, TheTimeUpScreenHidesTheScene) {
    testing_support::Harness h(WorldConfig{.seed = 3});
    scenes::registerScenes(h->sceneList());
    ASSERT_TRUE(h->loadSceneNow("Drift_0"));
    h.frames(10);
    auto* timer = h->findObjectOfType<DriftTimer>();
    ASSERT_NE(timer, nullptr);
    h.seconds(static_cast<double>(timer->timer) + 2.5);
    ASSERT_TRUE(PauseUI::Instance->isFinished);
    UiBridge bridge;
    ui::Frame frame;
    bridge.collect(h.world(), 1280, 720, frame);
    size_t texts = 0;
    for (const ui::Widget& w : frame.widgets) texts += w.alpha > 0.f && !w.text.empty();
    EXPECT_GE(texts, 20u) << "the prize, the race bests and the records";
    EXPECT_GE(expectOpaqueBehindEveryText(h.world(), frame, {"DriftFinish", "DoubleReward"}), 10u);
}

// The city's offers open over the driving HUD (the walking hint sits right under them), the pause menu
// over the city: each is opaque.
TEST(RaceFinishLayoutTest, TheCityOffersHideWhatLiesBehind) {
    testing_support::Harness h(WorldConfig{.seed = 3});
    scenes::registerScenes(h->sceneList());
    h->prefs().setInt("FirstCome", 1);
    h->prefs().setInt("Guide", 9);
    ASSERT_TRUE(h->loadSceneNow("FreeMap"));
    h.seconds(1.0);
    PauseUI* hub = PauseUI::Instance.get();
    ASSERT_TRUE(hub);
    const std::pair<const char*, engine::UiContainer*> offers[] = {
        {"RaceOffer", hub->raceCont.get()},
        {"DriftOffer", hub->miniDriftCont.get()},
        {"DestructionOffer", hub->miniDestructiveCont.get()},
        {"TuningOffer", hub->tuningCont.get()},
        {"ShopOffer", hub->shopCont.get()}};
    for (const auto& [name, offer] : offers) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(offer);
        offer->show();
        h.seconds(1.0);
        UiBridge bridge;
        ui::Frame frame;
        bridge.collect(h.world(), 1280, 720, frame);
        EXPECT_GE(expectOpaqueBehindEveryText(h.world(), frame, {name}), 3u) << "the title and two buttons";
        offer->hide();
        h.seconds(1.0);
    }
    // The pause menu too, which opens over the city beside the big map.
    hub->Pause();
    h.seconds(1.0);
    UiBridge bridge;
    ui::Frame frame;
    bridge.collect(h.world(), 1280, 720, frame);
    EXPECT_GE(expectOpaqueBehindEveryText(h.world(), frame, {"PauseMenu"}), 8u) << "the menu's rows";
}

}  // namespace
