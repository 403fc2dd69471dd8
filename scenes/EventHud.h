#pragma once
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/ui/Widgets.h"

class DriftTimer;
class PauseUI;

namespace scenes {

// The timed lots' HUD pieces, shared by the drift and destruction lots.
struct EventScoreboard {
    engine::Text* time;   // the clock's seconds
    engine::Text* total;  // the event's total
};
// Top left: the clock and the event's total, captioned by the records `timeKey` and `totalKey`.
EventScoreboard addEventScoreboard(engine::GameObject* hud, int seconds, std::string_view timeKey,
                                   std::string_view totalKey);
// A HUD panel hidden until its manager shows it.
engine::UiContainer* addEventContainer(engine::GameObject* parent, const char* name, engine::Vec2 anchor,
                                       engine::Vec2 size, engine::Vec2 offset);
// The scene's best: the row `name` under the panel in progress, its caption `key`; returns the score.
engine::Text* addEventBest(engine::GameObject* hud, const char* name, std::string_view key,
                           const char* initial, engine::UiContainer*& row);
// The event's clock, counting `seconds` down on `timeText`.
DriftTimer* addEventTimer(int seconds, engine::Text* timeText);
// The hub's finish panel for a timed lot: the prize in the timer's money line, the title the record
// `timeUpKey` with the lot's title `lotKey` in it (both keys outlive the scene).
void styleEventFinish(PauseUI* hub, DriftTimer* timer, const char* timeUpKey, const char* lotKey);

}  // namespace scenes
