#include <gtest/gtest.h>

#include <string>

#include "engine/core/World.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/UiFrame.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/Player.h"
#include "game/events/RacingManager.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/PauseUI.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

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
        EXPECT_TRUE(offer) << "the double-reward offer is on screen";
        EXPECT_GE(buttons, 3) << "the panel's two buttons and the offer";
        EXPECT_GE(checked, 20) << "the rows and the table were laid out";
    }
}

}  // namespace
