#pragma once

// The gate in front of the review prompt: ask only after a while of play, and never a player who has
// rated the game.
class RateGameManager {
public:
    static constexpr double SEC_TO_ASK_RATE = 360.0;  // seconds of play (game time of this run)

    // True once the game has run SEC_TO_ASK_RATE seconds and the player has not rated it.
    static bool RequestRating();
    // "RatedGame" == 1.
    static bool HasRated();
    // The player gave the game a rating in the prompt (not just closed it): "RatedGame" = 1.
    static void OnRateCompleted(bool success);
};
