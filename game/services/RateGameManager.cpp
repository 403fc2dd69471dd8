/*
 * Decides from the run's game time and the saved rating flag whether to ask for a review, and sets
 * that flag.
 */
#include "game/services/RateGameManager.h"

#include "engine/core/Time.h"
#include "game/flow/SavedData.h"

bool RateGameManager::RequestRating() {
    if (engine::Time::time() < SEC_TO_ASK_RATE) return false;
    return !HasRated();
}

bool RateGameManager::HasRated() {
    return saved::RatedGame.get() == 1;
}

void RateGameManager::OnRateCompleted(bool success) {
    if (success) saved::RatedGame.set(1);
}
