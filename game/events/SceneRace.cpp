#include "game/events/SceneRace.h"

#include "engine/base/Log.h"
#include "game/events/RacesController.h"
#include "game/flow/SavedData.h"

void SceneRace::awake() {
    // A card always stores a prize of at least 100, so none waiting means no card chose this race.
    if (!always && saved::waitingPrize() > 0) return;
    saved::Difficulty.set(difficulty);
    saved::Enemies.set(enemiesCount);
    const int32_t prize = RacesController::prizeFor(difficulty, enemiesCount, incomeCF);
    saved::setWaitingPrize(prize);
    engine::Log::message("Race prize: " + std::to_string(prize) + "$ (difficulty " +
                         std::to_string(difficulty) + ", " + std::to_string(enemiesCount) + " racers)");
}
