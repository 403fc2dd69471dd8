#pragma once
#include "engine/base/Math.h"

class PauseUI;

class RecordMainMenu;
namespace engine {
class GameObject;
}

namespace scenes {

// The pause menu's size: its six buttons and the gravity row. Scenes that move it keep the size.
inline constexpr engine::Vec2 kPauseMenuSize{420, 620};
// The pause menu and the settings page sit this far above the window's centre: the bottom strip is the
// banner's, which draws over every canvas.
inline constexpr float kMenuLift = -25.f;

struct HubOptions {
    bool isRacing = false;  // an event scene rather than the free city
    bool isDrift = false;
};

// The in-game hub of a driving scene with all its panels as UI: the in-game controls and HUD, the
// pause menu with its help and settings pages, the offers, the finish and reward panels and the fade.
PauseUI* addHub(const HubOptions& options);
// In an event scene without a race result (drift, destruction), the hub's double-reward button pays
// the event's prize again through the rewarded ad.
void useRewardButtonForDouble(PauseUI* hub);
// Left of an event's finish panel: the best time of every race, filled by the records panel `menu`.
void addRaceRecordsPanel(PauseUI* hub, RecordMainMenu* menu);
// Right of an event's finish panel: the records panel `height` tall with its title and the money row;
// the rows below start at y = 104.
RecordMainMenu* addRecordsPanelFrame(PauseUI* hub, float height, engine::GameObject*& panel);
// One row per destruction lot (its best chaos total) from `y` on; returns the y after the last row.
float addDestructionRecordRows(engine::GameObject* panel, RecordMainMenu* menu, float y);

}  // namespace scenes
