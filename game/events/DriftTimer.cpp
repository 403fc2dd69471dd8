#include "game/events/DriftTimer.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/ui/Widgets.h"
#include "game/destruction/ChaosManager.h"
#include "game/events/DriftManager.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/localization/LiveText.h"
#include "game/localization/RunTimeText.h"
#include "game/localization/Tr.h"

void DriftTimer::start() {
    startRoutine(countdown());
    // The finish panel's gain is written in the language's money format.
    TavixTranslation::whenLanguageChanges(*this, [this] {
        if (rewardShown_) SetRewardText();
    });
}

void DriftTimer::showTimer() {
    if (timerText) timerText->text = std::to_string(timer);
}

engine::Routine DriftTimer::countdown() {
    do {
        showTimer();
        co_await engine::WaitRealSeconds{1.0};
        --timer;
        showTimer();
    } while (timer > 0);
    endEvent();
}

void DriftTimer::endEvent() {
    // Settles the combo in progress, so "FutureMoney" holds the event total even when nothing scored.
    if (ChaosManager::Instance) ChaosManager::Instance->StopMechanic();
    if (DriftManager::Instance) DriftManager::Instance->StopDrift();
    SetRewardText();
    engine::Log::message("Timed event over: +" + std::to_string(saved::FutureMoney.get()));
    if (PauseUI::Instance)
        PauseUI::Instance->ShowDriftFinishCont();
    else
        engine::Log::error("DriftTimer: no hub to show the finish panel");
    startRoutine(WaitForReward());
}

void DriftTimer::SetRewardText() {
    rewardShown_ = true;
    if (moneyText)
        TavixTranslation::showText(moneyText.get(), TavixTranslation::moneyGain(saved::FutureMoney.get()));
}

engine::Routine DriftTimer::WaitForReward() {
    co_await engine::WaitRealSeconds{1.0};
    // Nothing won, nothing to double: the offer would stand as an empty panel (its button hides itself).
    if (saved::prizeToDouble() <= 0) co_return;
    if (PauseUI::Instance && PauseUI::Instance->doubleRewardCont) PauseUI::Instance->doubleRewardCont->show();
}
