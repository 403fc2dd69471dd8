/*
 * Builds the HUD of a timed lot from panels and labels and returns raw pointers to the pieces that
 * change during play. Captions are created empty and filled by key through translate, while the
 * figures start as plain strings. The time label from addEventScoreboard is meant to go on to
 * addEventTimer, and the timer made there to styleEventFinish, which also needs a hub whose
 * driftCont is already built.
 */
#include "scenes/EventHud.h"

#include <string>

#include "game/events/DriftTimer.h"
#include "game/flow/PauseUI.h"
#include "game/localization/LiveText.h"
#include "game/localization/Tr.h"
#include "scenes/LabelText.h"
#include "scenes/SceneKit.h"

using engine::GameObject;
using engine::Vec2;

namespace scenes {

namespace {
const engine::Color kPanel{0.05f, 0.07f, 0.1f, 0.7f};
}

EventScoreboard addEventScoreboard(GameObject* hud, int seconds, std::string_view timeKey,
                                   std::string_view totalKey) {
    GameObject* board = addPanel(hud, "Scoreboard", {0, 0}, {300, 70}, {170, 50}, kPanel);
    shrinkToFit(translate(addLabel(board, "TimeLabel", "", {0, 0.5f}, {60, 24}, {40, -14}, 16), timeKey), 10);
    EventScoreboard out{};
    // The label starts at the full `seconds`; give addEventTimer the same number so label and
    // clock agree.
    out.time = addLabel(board, "Time", std::to_string(seconds), {0, 0.5f}, {80, 36}, {40, 12}, 30);
    shrinkToFit(translate(addLabel(board, "TotalLabel", "", {1, 0.5f}, {160, 24}, {-90, -14}, 16), totalKey),
                10);
    out.total = addLabel(board, "Total", "0", {1, 0.5f}, {160, 36}, {-90, 12}, 30);
    return out;
}

engine::UiContainer* addEventContainer(GameObject* parent, const char* name, Vec2 anchor, Vec2 size,
                                       Vec2 offset) {
    GameObject* p = addPanel(parent, name, anchor, size, offset, kPanel);
    auto* c = p->addComponent<engine::UiContainer>();
    c->startVisible = false;
    return c;
}

engine::Text* addEventBest(GameObject* hud, const char* name, std::string_view key, const char* initial,
                           engine::UiContainer*& row) {
    // `row` hands the hidden container back so that the caller can show it; the return value is
    // only the score text inside. With a height of 40 centred at 272, the row covers 252 to 292.
    row = addEventContainer(hud, name, {0.5f, 0}, {240, 40}, {0, 272});
    GameObject* g = &row->gameObject();
    shrinkToFit(translate(addLabel(g, "Label", "", {0, 0.5f}, {70, 30}, {45, 0}, 18), key), 10);
    return addLabel(g, "Score", initial, {1, 0.5f}, {150, 30}, {-85, 0}, 22);
}

DriftTimer* addEventTimer(int seconds, engine::Text* timeText) {
    auto* timer = GameObject::create("DriftTimer")->addComponent<DriftTimer>();
    timer->timer = seconds;
    timer->timerText = timeText;
    return timer;
}

void styleEventFinish(PauseUI* hub, DriftTimer* timer, const char* timeUpKey, const char* lotKey) {
    // The hub builds this panel with an empty text key, so its "Text" line has no record attached
    // and is free for the prize. If the child is not found, moneyText is left as it was.
    if (engine::Transform* t = hub->driftCont->transform().find("Text")) {
        timer->moneyText = t->gameObject().getComponent<engine::Text>();
        timer->moneyText->fontSize = 44;
        timer->moneyText->color = {0.4f, 1.f, 0.5f, 1.f};
    }
    if (engine::Transform* t = hub->driftCont->transform().find("Title"))
        if (auto* title = t->gameObject().getComponent<engine::Text>()) {
            shrinkToFit(title, 16);
            // Both lookups run inside the callback, so the lot's name and the sentence around it
            // come from the same language whenever the text is rebuilt.
            TavixTranslation::LiveText::attach(*title, [timeUpKey, lotKey] {
                return TavixTranslation::trf(timeUpKey, {TavixTranslation::tr(lotKey)});
            });
        }
}

}  // namespace scenes
