/*
 * Offers to pay the last prize again in return for an ad. start hides the button when there is no
 * prize, otherwise it attaches a label that can rebuild its own text. StartAd hands RewardPlayer
 * to the ad as a callback, and RewardPlayer pays, refreshes the label and retires the button.
 */
#include "game/shop/RewardButton.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/localization/LiveText.h"
#include "game/localization/RunTimeText.h"
#include "game/localization/TextLanguage.h"
#include "game/localization/Tr.h"
#include "game/services/AdsManager.h"

engine::InstanceSlot<RewardButton> RewardButton::Instance;

void RewardButton::start() {
    const int32_t prize = saved::prizeToDouble();
    if (prize <= 0) {
        gameObject().setActive(false);
        return;
    }
    if (!rewardText) return;
    // Built here (a scene record on the label is removed) and again on a language change.
    TavixTranslation::LiveText::attach(*rewardText, [self = engine::Ref<RewardButton>(this), prize] {
        // The label can outlive the button, so the builder checks its reference before reading
        // paidTwice_.
        if (!self) return std::string();
        return self->paidTwice_ > 0
                   ? TavixTranslation::moneyGain(self->paidTwice_)
                   : TavixTranslation::trf("shop.reward.double", {TavixTranslation::money(prize)});
    })->refresh();
}

void RewardButton::StartAd() {
    if (AdsManager::Instance)
        AdsManager::Instance->ShowAd(AdType::RewardedMoney, [self = engine::Ref<RewardButton>(this)] {
            // The ad may finish after the button is gone; nothing is paid then.
            if (self) self->RewardPlayer();
        });
    else
        engine::Log::error("RewardButton: no AdsManager for the rewarded ad");
}

void RewardButton::RewardPlayer() {
    const int32_t prize = saved::payPrizeAgain();
    if (prize <= 0) {
        engine::Log::message("RewardButton: the prize is already paid twice");
    } else if (rewardText) {
        // Widened before doubling: a prize of 1,500,000,000 gives 3,000,000,000, which does not
        // fit in 32 bits.
        paidTwice_ = static_cast<int64_t>(prize) * 2;
        if (auto* live = rewardText->getComponent<TavixTranslation::LiveText>())
            live->refresh();
        else
            TavixTranslation::showText(rewardText.get(), TavixTranslation::moneyGain(paidTwice_));
    }
    // Runs on both paths, so an already paid prize also closes the offer.
    if (PauseUI::Instance && PauseUI::Instance->doubleRewardCont) PauseUI::Instance->doubleRewardCont->hide();
    if (auto* button = getComponent<engine::Button>()) button->interactable = false;
}
