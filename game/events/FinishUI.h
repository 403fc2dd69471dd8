#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Text;
}

// The race finish panel: shows the result, pays "FutureMoney" divided by the place into "Money" and
// offers the same amount once more (a rewarded ad, or RewardMoneyPlayer).
class FinishUI : public engine::Component {
public:
    static engine::InstanceSlot<FinishUI> Instance;

    engine::Ref<engine::Text> timerText, placeText, racersText, difficultyText, moneyText;
    engine::Ref<engine::Text> bestText;            // optional: the scene's best time after this race
    engine::Ref<engine::GameObject> recordObject;  // optional: shown when this race set the best time
    // Optional rows of the short results table: the first places and the player's own.
    struct ResultRow {
        engine::Ref<engine::GameObject> row;
        engine::Ref<engine::Text> place, racer, time, prize;
    };
    std::vector<ResultRow> results;

    void SetText();
    engine::Routine SwitchTimeScale();
    engine::Routine WaitForReward();
    void RewardPlayer();
    void RewardMoneyPlayer();
    void Back();
    void BackToFreeMap();
    void BackToMenu();

    // A race time as "mm:ss" with the race clock's leading zeros; the clock counts whole seconds, so
    // no hundredths are shown.
    static std::string formatTime(int32_t seconds);
    // Which places the table shows: the first `rows` - 1, then the player's place, or the first `rows`
    // when the player is among them.
    static std::vector<int32_t> tablePlaces(int32_t playerPlace, int32_t racers, int32_t rows);

private:
    void fillResults(int32_t prize);
    // The gain and the results table as last shown, in the current language.
    void writeShown();

    void awake() override { Instance = this; }
    void start() override;
    int64_t shownGain_ = -1;  // -1 before the race ends
    int32_t shownPrize_ = 0;
};
