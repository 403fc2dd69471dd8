#include "game/events/RaceUI.h"

#include "engine/base/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/Widgets.h"
#include "game/events/Race.h"
#include "game/events/RacesController.h"
#include "game/flow/SavedData.h"

using engine::Log;

engine::InstanceSlot<RaceUI> RaceUI::Instance;

void RaceUI::ChangeText(int i) {
    auto* controller = RacesController::Instance.get();
    if (!controller) Log::error("races controller instance = null");
    if (controller && i >= static_cast<int>(controller->races.size())) Log::error("i more that lenght");
    if (!difficultyText) Log::error("text = null");
    Race* r = controller ? controller->race(i) : nullptr;
    if (!r) return;
    if (difficultyText) difficultyText->text = std::to_string(r->difficulty);
    if (enemiesCountText) enemiesCountText->text = std::to_string(r->enemiesCount);
    if (totalMoneyText) totalMoneyText->text = std::to_string(controller->totalMoney);
}

void RaceUI::StartRace() {
    saved::DayNight.set(1);
    const int scene = RacesController::Instance ? RacesController::Instance->scene : 0;
    engine::SceneManager::loadScene("Racing_" + std::to_string(scene));
}
