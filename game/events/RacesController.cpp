/*
 * Turns a race number into stored settings, a prize and an open card. StartRace selects the race,
 * which writes difficulty and opponents to the saved data that RacingManager reads in the race
 * scene, then hands the result to RaceUI and has PauseUI show it.
 */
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

int32_t RacesController::prizeFor(int32_t difficulty, int32_t enemiesCount, int32_t incomeCF) {
    // Difficulty 3 with 6 enemies and incomeCF 2 gives 2 * (300 + 150) + 100 = 1000; the last 100
    // is not multiplied.
    return incomeCF * (difficulty * 100 + enemiesCount * 25) + 100;
}

void RacesController::SelectRace(int i) {
    // Negative numbers fall back to race 0.
    scene = i < 0 ? 0 : i;
    CountMoney();
}

void RacesController::StartRace(int i) {
    // Selecting comes first because the card below shows the totalMoney it computes.
    SelectRace(i);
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
    totalMoney = prizeFor(r->difficulty, r->enemiesCount, incomeCF);
    saved::setWaitingPrize(totalMoney);
}

void RacesController::StartDrift(int i) {
    // No underscore here, unlike the racing scenes: 2 loads "Drift2".
    engine::SceneManager::loadScene("Drift" + std::to_string(i));
}

void RacesController::StartDestruction(int i) {
    engine::SceneManager::loadScene("Destruction" + std::to_string(i));
}
