#include "game/events/FinishUI.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/components/AudioSystem.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/RacingManager.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/services/AdsManager.h"
#include "game/settings/GlobalVolumeManager.h"

engine::InstanceSlot<FinishUI> FinishUI::Instance;

std::string FinishUI::formatTime(int32_t seconds, int fraction) {
    seconds = std::max(seconds, 0);
    const int32_t m = seconds / 60, s = seconds % 60;
    return (seconds < 600 ? "0" : "") + std::to_string(m) + ":" + (s < 10 ? "0" : "") + std::to_string(s) +
           "," + std::to_string(fraction);
}

void FinishUI::SetText() {
    startRoutine(SwitchTimeScale());
    const int32_t clock = CheckPointSystem::Instance ? CheckPointSystem::Instance->timer : 0;
    if (timerText) timerText->text = formatTime(clock, engine::World::current().random().range(1, 99));
    int32_t place = 1, racers = 0;
    if (RacingManager::Instance) {
        place = RacingManager::Instance->place;
        racers = RacingManager::Instance->enemiesCount;
    } else {
        engine::Log::error("FinishUI: no RacingManager; paying for first place");
    }
    if (place < 1) {
        engine::Log::error("FinishUI: place " + std::to_string(place) +
                           " is not a place; paying for first place");
        place = 1;
    }
    if (placeText) placeText->text = std::to_string(place);
    if (difficultyText) difficultyText->text = std::to_string(saved::Difficulty.get());
    if (racersText) racersText->text = std::to_string(racers);
    const int32_t reward = saved::FutureMoney.get() / place;
    saved::FutureMoney.set(reward);
    if (moneyText) moneyText->text = "+" + std::to_string(reward) + "$";
    saved::addMoney(reward);
    startRoutine(WaitForReward());
}

engine::Routine FinishUI::SwitchTimeScale() {
    while (engine::Time::timeScale() != 0.f) {
        const float next = engine::Time::timeScale() - 0.5f * engine::Time::unscaledDeltaTime();
        engine::Time::setTimeScale(std::clamp(next, 0.f, 1.f));
        co_await engine::NextFrame{};
    }
}

engine::Routine FinishUI::WaitForReward() {
    co_await engine::WaitRealSeconds{1.0};
    if (PauseUI::Instance && PauseUI::Instance->doubleRewardCont) PauseUI::Instance->doubleRewardCont->show();
}

void FinishUI::RewardPlayer() {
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
    if (reward > 0 && moneyText) moneyText->text = "+" + std::to_string(static_cast<int64_t>(reward) * 2);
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
