#pragma once
#include <vector>

class PauseUI;
class RacingManager;
class FinishUI;
class RacesController;

// The race UI over a hub built by addHub: the countdown panel and HUD texts of a race scene, the
// contents of the race finish panel, and the race card of the city's race offer.
namespace scenes {

struct RaceEntry {
    int difficulty = 0;
    int enemiesCount = 8;
};

// A RacingManager with its countdown panel and place, clock and passed texts; the scene fills in the
// start points and opponent templates.
RacingManager* addRaceHud(PauseUI* hub);
// Result texts, the reward button and the way back, inside the hub's finish panel.
FinishUI* addFinishPanel(PauseUI* hub);
// The race list (one Race object per entry, index = race number) and the race card in the hub's race
// offer panel, with a start button.
RacesController* addRaceSelection(PauseUI* hub, const std::vector<RaceEntry>& races, int incomeCF = 1);

}  // namespace scenes
