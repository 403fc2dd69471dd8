#include "game/events/RacesController.h"

#include "engine/base/Log.h"
#include "engine/core/Scene.h"
#include "game/events/Race.h"
#include "game/events/RaceUI.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"

using engine::Log;

engine::InstanceSlot<RacesController> RacesController::Instance;

Race* RacesController::race(int i) const {
    if (i < 0 || i >= static_cast<int>(races.size())) return nullptr;
    return races[static_cast<size_t>(i)].get();
}

void RacesController::StartRace(int i) {
    scene = i < 0 ? 0 : i;
    CountMoney();
    if (!RaceUI::Instance) Log::error("RaceUI instance null");
    if (!PauseUI::Instance) Log::error("PauseUI instance null");
    if (RaceUI::Instance) {
        if (scene >= static_cast<int>(races.size())) Log::error("i more that lenght");
        RaceUI::Instance->ChangeText(scene, race(scene), totalMoney);
    }
    if (PauseUI::Instance) PauseUI::Instance->ShowRaceCont();
}

void RacesController::CountMoney() {
    Race* r = race(scene);
    if (!r) {
        Log::error("races " + std::to_string(scene) + " null");
        return;
    }
    saved::Difficulty.set(r->difficulty);
    saved::Enemies.set(r->enemiesCount);
    totalMoney = incomeCF * (r->difficulty * 100 + r->enemiesCount * 25) + 100;
    saved::FutureMoney.set(totalMoney);
}

void RacesController::StartDrift(int i) {
    engine::SceneManager::loadScene("Drift" + std::to_string(i));
}

void RacesController::StartDestruction(int i) {
    engine::SceneManager::loadScene("Destruction" + std::to_string(i));
}
