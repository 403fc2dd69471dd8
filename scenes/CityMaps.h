#pragma once

class PauseUI;
struct CityMapImage;

namespace scenes {

// The two maps of a driving scene over the hub: the mini-map in the HUD's top-right corner (below the
// pause and slow-motion buttons) and the big map beside the pause menu, which moves aside for it.
// Both draw `image` with the scene's points of interest (MapObjects), the player's arrow and race
// checkpoints; the big map also shows the room's other players.
void addCityMaps(PauseUI* hub, const CityMapImage& image);

}  // namespace scenes
