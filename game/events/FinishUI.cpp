/*
 * Settles a finished race: SetText reads the race clock, the place and the stored prize, fills the
 * panel, pays the prize divided by the place and starts two routines, one bringing game time to a
 * stop and one revealing the offer of a second payment. RewardPlayer goes through an ad to
 * RewardMoneyPlayer, which makes that second payment. shownGain_ and shownPrize_ hold what was
 * last shown, so a language change rewrites the panel without paying again. SetText adds money on
 * each call, so it must run once per race.
 */
#include "game/events/FinishUI.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/components/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Widgets.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/RacingManager.h"
#include "game/events/TimerCounter.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/localization/LiveText.h"
#include "game/localization/RunTimeText.h"
#include "game/localization/Tr.h"
#include "game/services/AdsManager.h"
#include "game/settings/GlobalVolumeManager.h"

engine::InstanceSlot<FinishUI> FinishUI::Instance;

// Negative input counts as zero, and minutes are not folded into hours: 75 gives "01:15", 3725
// gives "62:05".
std::string FinishUI::formatTime(int32_t seconds) {
    seconds = std::max(seconds, 0);
    const int32_t m = seconds / 60, s = seconds % 60;
    return (seconds < 600 ? "0" : "") + std::to_string(m) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

void FinishUI::start() {
    // The finish panel's texts are built from records: a language picked over it rewrites them.
    TavixTranslation::whenLanguageChanges(*this, [this] {
        // A gain of 0 is a real result and is rewritten too; only the initial -1 means there is
        // nothing on the panel yet.
        if (shownGain_ >= 0) writeShown();
    });
}

// The gain may already be the doubled one, while the table needs the undivided prize, which is why
// the two are kept apart.
void FinishUI::writeShown() {
    if (moneyText) TavixTranslation::showText(moneyText.get(), TavixTranslation::moneyGain(shownGain_));
    if (RacingManager::Instance) fillResults(shownPrize_);
}

void FinishUI::SetText() {
    startRoutine(SwitchTimeScale());
    const int32_t clock = CheckPointSystem::Instance ? CheckPointSystem::Instance->timer : 0;
    if (timerText) timerText->text = formatTime(clock);
    int32_t place = 1, racers = 0;
    if (RacingManager::Instance) {
        place = RacingManager::Instance->place;
        racers = RacingManager::Instance->enemiesCount;
    } else {
        engine::Log::error("FinishUI: no RacingManager; paying for first place");
    }
    // The place is the divisor of the prize below, so it has to be at least 1.
    if (place < 1) {
        engine::Log::error("FinishUI: place " + std::to_string(place) +
                           " is not a place; paying for first place");
        place = 1;
    }
    if (placeText) placeText->text = std::to_string(place);
    if (difficultyText) difficultyText->text = std::to_string(saved::Difficulty.get());
    if (racersText) racersText->text = std::to_string(racers);
    const int32_t prize = saved::FutureMoney.get();
    // Integer division drops the remainder: a prize of 1000 pays 1000 for first place, 500 for
    // second and 333 for third.
    const int32_t reward = prize / place;
    saved::setPaidPrize(reward);
    shownGain_ = reward;
    shownPrize_ = prize;
    if (moneyText) TavixTranslation::showText(moneyText.get(), TavixTranslation::moneyGain(reward));
    saved::addMoney(reward);

    const TimerCounter* counter = TimerCounter::Instance.get();
    // Without a counter, or with its time still at kNoRecord, there is no best time and the panel
    // shows dashes.
    const bool hasBest = counter && counter->recordTime < TimerCounter::kNoRecord;
    if (bestText) bestText->text = hasBest ? formatTime(counter->recordTime) : "--:--";
    if (recordObject) recordObject->setActive(counter && counter->newRecord);
    // Takes the full prize, not the reward, because each row divides it by its own place.
    if (RacingManager::Instance) fillResults(prize);
    engine::Log::message("Race result: place " + std::to_string(place) + "/" + std::to_string(racers) +
                         ", time " + std::to_string(clock) + " s, best " +
                         (hasBest ? std::to_string(counter->recordTime) + " s" : std::string("none")) +
                         (counter && counter->newRecord ? " (new record)" : "") + ", prize " +
                         std::to_string(reward) + "$");
    startRoutine(WaitForReward());
}

std::vector<int32_t> FinishUI::tablePlaces(int32_t playerPlace, int32_t racers, int32_t rows) {
    std::vector<int32_t> out;
    const int32_t n = std::min(rows, racers);
    for (int32_t p = 1; p <= n; ++p) out.push_back(p);
    // The last row gives way to a player who finished below the table: place 7 of 8 with 5 rows
    // gives 1, 2, 3, 4, 7. A place beyond the racers is ignored, so callers can index their
    // standings with the result.
    if (n > 0 && playerPlace > n && playerPlace <= racers) out.back() = playerPlace;
    return out;
}

// Callers check RacingManager::Instance first; it is used here without a test. Rows left over when
// there are fewer racers than rows are switched off.
void FinishUI::fillResults(int32_t prize) {
    if (results.empty()) return;
    const std::vector<RacingManager::Standing> table = RacingManager::Instance->standings();
    const int32_t mine = RacingManager::Instance->place;
    const std::vector<int32_t> places =
        tablePlaces(mine, static_cast<int32_t>(table.size()), static_cast<int32_t>(results.size()));
    for (size_t k = 0; k < results.size(); ++k) {
        ResultRow& r = results[k];
        const bool shown = k < places.size();
        if (r.row) r.row->setActive(shown);
        if (!shown) continue;
        const RacingManager::Standing& s = table[static_cast<size_t>(places[k] - 1)];
        if (r.place) r.place->text = std::to_string(s.place);
        if (r.racer)
            TavixTranslation::showText(
                r.racer.get(), s.isPlayer
                                   ? TavixTranslation::tr("race.results.you")
                                   : TavixTranslation::trf("race.results.rival", {std::to_string(s.rival)}));
        // A negative time marks a racer that has not passed the last checkpoint.
        if (r.time)
            TavixTranslation::showText(
                r.time.get(), s.time >= 0 ? formatTime(s.time) : TavixTranslation::tr("race.results.racing"));
        if (r.prize) TavixTranslation::showText(r.prize.get(), TavixTranslation::money(prize / s.place));
        // The player's own row stands out.
        const engine::Color ink =
            s.isPlayer ? engine::Color{1.f, 0.82f, 0.2f, 1.f} : engine::Color{1, 1, 1, 1};
        for (engine::Text* t : {r.place.get(), r.racer.get(), r.time.get(), r.prize.get()})
            if (t) t->color = ink;
    }
}

// Lowers the time scale by 0.5 per real second, so full speed takes about two seconds to stop. The
// step uses unscaled time because scaled time would shrink along with it, and the clamp lands on
// exactly 0, which the loop condition relies on.
engine::Routine FinishUI::SwitchTimeScale() {
    while (engine::Time::timeScale() != 0.f) {
        const float next = engine::Time::timeScale() - 0.5f * engine::Time::unscaledDeltaTime();
        engine::Time::setTimeScale(std::clamp(next, 0.f, 1.f));
        co_await engine::NextFrame{};
    }
}

engine::Routine FinishUI::WaitForReward() {
    // Real seconds, since game time is being slowed to a stop meanwhile.
    co_await engine::WaitRealSeconds{1.0};
    if (PauseUI::Instance && PauseUI::Instance->doubleRewardCont) PauseUI::Instance->doubleRewardCont->show();
}

void FinishUI::RewardPlayer() {
    // The ad may end after this panel is gone, so the callback holds a Ref and tests it instead of
    // using a bare this.
    if (AdsManager::Instance)
        AdsManager::Instance->ShowAd(AdType::RewardedMoney, [self = engine::Ref<FinishUI>(this)] {
            if (self) self->RewardMoneyPlayer();
        });
    else
        engine::Log::error("FinishUI: no AdsManager for the rewarded ad");
}

void FinishUI::RewardMoneyPlayer() {
    // Paid once: a second call (or the shop's reward button later) finds nothing left to pay.
    const int32_t reward = saved::payPrizeAgain();
    if (PauseUI::Instance && PauseUI::Instance->doubleRewardCont) PauseUI::Instance->doubleRewardCont->hide();
    // The first payment plus an equal second one, so 333 becomes 666; widened before multiplying
    // so that a large reward does not overflow 32 bits.
    if (reward > 0) shownGain_ = static_cast<int64_t>(reward) * 2;
    if (reward > 0 && moneyText)
        TavixTranslation::showText(moneyText.get(), TavixTranslation::moneyGain(shownGain_));
}

void FinishUI::Back() {
    engine::SceneManager::loadScene("4_FreeShop");
}

void FinishUI::BackToFreeMap() {
    GlobalVolumeManager::UnMuteSoundPlayer();
    engine::SceneManager::loadScene("FreeMap");
}

void FinishUI::BackToMenu() {
    engine::AudioListener::setVolume(0.f);
    engine::SceneManager::loadScene(0);
}
