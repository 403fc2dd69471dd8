/*
 * Fills the race card and loads the chosen race. ChangeText remembers the scene number that
 * StartRace later builds the scene name from, so the selection has to come first.
 */
#include "game/events/RaceUI.h"

#include "engine/base/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/Widgets.h"
#include "game/events/Race.h"
#include "game/flow/SavedData.h"
#include "game/localization/RunTimeText.h"
#include "game/localization/Tr.h"

using engine::Log;

engine::InstanceSlot<RaceUI> RaceUI::Instance;

void RaceUI::ChangeText(int scene, const Race* race, int32_t prize) {
    scene_ = scene;
    if (!difficultyText) Log::error("text = null");
    // With no race the texts keep their earlier values.
    if (!race) return;
    if (difficultyText) difficultyText->text = std::to_string(race->difficulty);
    if (enemiesCountText) enemiesCountText->text = std::to_string(race->enemiesCount);
    TavixTranslation::showText(totalMoneyText.get(), TavixTranslation::money(prize));
}

void RaceUI::StartRace() {
    saved::DayNight.set(1);
    // Number 2 loads "Racing_2".
    engine::SceneManager::loadScene("Racing_" + std::to_string(scene_));
}
