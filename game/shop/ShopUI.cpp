/*
 * Runs the car showroom around one index, curCar, which says which model is visible and which car
 * the buttons act on. Ownership is read from the saves into the CarShopItem components, and
 * browsing, buying and choosing work on those copies while writing changes back to the saves.
 * CheckButton redraws the balance, price, buttons and state from them, so it has to run after a
 * change. Messages are kept as builders, which lets a language change write the last one again.
 */
#include "game/shop/ShopUI.h"

#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GlobalTimescaleManager.h"
#include "game/flow/SavedData.h"
#include "game/localization/LiveText.h"
#include "game/localization/RunTimeText.h"
#include "game/localization/Tr.h"
#include "game/services/AdsManager.h"
#include "game/services/GameAnalytics.h"
#include "game/shop/CarShopItem.h"

engine::InstanceSlot<ShopUI> ShopUI::Instance;

namespace {
std::string dollars(int32_t amount) {
    return TavixTranslation::money(amount);
}
}  // namespace

// Null for an index outside the list, an empty slot or a car without the component, so callers
// test one result for all three.
CarShopItem* ShopUI::item(int index) const {
    if (index < 0 || index >= static_cast<int>(realCars.size())) return nullptr;
    const auto& car = realCars[static_cast<size_t>(index)];
    return car ? car->getComponent<CarShopItem>() : nullptr;
}

std::string ShopUI::carName(int index) const {
    if (index >= 0 && index < static_cast<int>(carNames.size())) return carNames[static_cast<size_t>(index)];
    return TavixTranslation::trf("shop.car.unnamed", {std::to_string(index)});
}

void ShopUI::refreshOwnership() {
    const int selected = saved::SelectedCar.get();
    for (int i = 0; i < static_cast<int>(realCars.size()); ++i) {
        CarShopItem* it = item(i);
        if (!it) {
            engine::Log::error("ShopUI: car " + std::to_string(i) + " has no CarShopItem");
            continue;
        }
        // Overwrites the component's flags from the saves, so a purchase has to be saved as well
        // as flagged.
        it->isBought = saved::BoughtCar(i).isOn();
        // The driven car shows as chosen from the moment the shop opens.
        it->isChosen = i == selected;
    }
}

void ShopUI::show(int index, bool on) {
    if (index >= 0 && index < static_cast<int>(realCars.size()) && realCars[static_cast<size_t>(index)])
        realCars[static_cast<size_t>(index)]->setActive(on);
}

// Takes a builder rather than finished text. Builders capture the car index and amounts by value,
// so a rebuilt message still speaks of the moment it was made.
void ShopUI::say(std::function<std::string()> build) {
    message_ = std::move(build);
    if (messageText) TavixTranslation::showText(messageText.get(), message_ ? message_() : std::string());
}

void ShopUI::awake() {
    Instance = this;
    refreshOwnership();
    if (CarShopItem* it = item(curCar)) {
        price = it->price;
        if (priceText) TavixTranslation::showText(priceText.get(), dollars(price));
    }
    // The grant of car 0 comes after the ownership read above; the second read in start is what
    // makes that car show as owned.
    if (saved::FirstOpen.get() == 0) {
        isFirstOpen = false;
        saved::FirstOpen.set(1);
        saved::BoughtCar(0).set(1);
    }
}

void ShopUI::start() {
    // The showroom runs in normal time whatever the way in (the pause menu left it at 0).
    GlobalTimescaleManager::SetTimeScaleToNormal();
    curCar = 0;
    refreshOwnership();
    // All models are hidden first, since the scene may have left several of them active.
    for (int i = 0; i < static_cast<int>(realCars.size()); ++i) show(i, false);
    CheckButton();
    show(curCar, true);
    // Money, price and the car's state are written in the language's words and format.
    // So is the last message, built again from what it said.
    TavixTranslation::whenLanguageChanges(*this, [this] {
        CheckButton();
        if (messageText && message_) TavixTranslation::showText(messageText.get(), message_());
    });
}

void ShopUI::update() {
    // The balance changes in the shop without a shop action too (the double reward, an ad's reward).
    if (saved::Money.get() != shownMoney_) CheckButton();
}

void ShopUI::CheckButton() {
    // Recorded on each redraw; without it update would redraw every frame.
    shownMoney_ = saved::Money.get();
    if (moneyText) TavixTranslation::showText(moneyText.get(), dollars(saved::Money.get()));
    CarShopItem* it = item(curCar);
    price = it ? it->price : 0;
    if (priceText) TavixTranslation::showText(priceText.get(), dollars(price));
    // A car without an item counts as not owned: price 0, an empty state and the buy button.
    const bool owned = it && it->isBought;
    if (chooseButton) chooseButton->setActive(owned);
    if (buyButton) buyButton->setActive(!owned);
    if (nameText) nameText->text = carName(curCar);
    if (stateText)
        TavixTranslation::showText(stateText.get(), !it            ? ""
                                                    : it->isChosen ? TavixTranslation::tr("shop.state.chosen")
                                                    : owned        ? TavixTranslation::tr("shop.state.owned")
                                                            : TavixTranslation::tr("shop.state.forSale"));
}

void ShopUI::NextCar() {
    if (realCars.empty()) return;
    show(curCar, false);
    // Wraps at the end: with three cars, index 2 goes to 0.
    curCar = curCar + 1 >= static_cast<int>(realCars.size()) ? 0 : curCar + 1;
    // The last message was about the car being left, so it is cleared.
    say(nullptr);
    show(curCar, true);
    CheckButton();
}

void ShopUI::PrevCar() {
    if (realCars.empty()) return;
    show(curCar, false);
    // Wraps the other way: with three cars, index 0 goes to 2.
    curCar = curCar <= 0 ? static_cast<int>(realCars.size()) - 1 : curCar - 1;
    say(nullptr);
    show(curCar, true);
    CheckButton();
}

void ShopUI::BuyCar() {
    CarShopItem* it = item(curCar);
    if (!it) return;
    if (it->isBought) {
        // The buy button is hidden for an owned car; a second purchase would only take money.
        say([this, car = curCar] {
            return TavixTranslation::trf("shop.message.alreadyYours", {carName(car)});
        });
        return;
    }
    const int32_t cost = it->price;
    // Read before the payment, so a refusal can report the balance it was judged on.
    const int32_t balance = saved::Money.get();
    if (!saved::spendMoney(cost)) {
        // A cost of 5000 against a balance of 3200 gives 1800 missing. If the payment fails
        // although the balance covers the cost, this stays 0 and the message names no shortfall.
        const int32_t missing = balance < cost ? cost - balance : 0;
        say([this, car = curCar, cost, missing] {
            return missing > 0 ? TavixTranslation::trf("shop.message.shortBy",
                                                       {carName(car), dollars(cost), dollars(missing)})
                               : TavixTranslation::trf("shop.message.short", {carName(car), dollars(cost)});
        });
        engine::Log::message("ShopUI: cannot buy car " + std::to_string(curCar) + " for " +
                             std::to_string(cost) + "$ with " + std::to_string(balance) + "$");
    } else {
        // Set before CheckButton below, which reads this flag to swap the buy button for the
        // choose button.
        it->isBought = true;
        engine::Log::message("Bought car " + std::to_string(curCar) + " for " + std::to_string(cost));
        saved::BoughtCar(curCar).set(1);
        // Bought with the game's own money: a named event, not the store's real-money purchase.
        if (auto* analytics = Analytics::analytics())
            analytics->LogEvent("BuyCar", {{"car", int64_t{curCar}}, {"price", int64_t{cost}}});
        say([this, car = curCar] { return TavixTranslation::trf("shop.message.bought", {carName(car)}); });
    }
    CheckButton();
}

void ShopUI::ChoseCar() {
    CarShopItem* it = item(curCar);
    if (!it || !it->isBought) {
        say([this, car = curCar] { return TavixTranslation::trf("shop.message.buyFirst", {carName(car)}); });
        return;
    }
    // Clears the flag on every car first, so that only one ends up chosen.
    for (int i = 0; i < static_cast<int>(realCars.size()); ++i)
        if (CarShopItem* other = item(i)) other->isChosen = false;
    engine::Log::message("Chosen car: " + std::to_string(curCar));
    // Saved before the scene change below, so the next scene can read the new choice.
    saved::SelectedCar.set(curCar);
    it->isChosen = true;
    say([this, car = curCar] { return TavixTranslation::trf("shop.message.chosen", {carName(car)}); });
    CheckButton();
    if (final) engine::SceneManager::loadScene("FreeMap");
}

void ShopUI::CloseShop() {
    if (final) engine::SceneManager::loadScene("FreeMap");
}

void ShopUI::CheckRewardedCar() {
    if (!saved::IsRewardedCar(curCar).isOn()) return;
    if (AdsManager::Instance)
        AdsManager::Instance->ShowAd(AdType::RewardedCar);
    else
        engine::Log::error("ShopUI: no AdsManager for the rewarded car");
}

void ShopUI::GiveRewardedCar() {
    // With the mark cleared, the next press of the choose button goes straight to ChoseCar without
    // an ad.
    saved::IsRewardedCar(curCar).set(0);
    ChoseCar();
}

void ShopUI::PressChoose() {
    if (!saved::IsRewardedCar(curCar).isOn()) {
        ChoseCar();
        return;
    }
    if (!AdsManager::Instance) {
        engine::Log::error("ShopUI: no AdsManager for the rewarded car");
        say([] { return TavixTranslation::tr("shop.message.rewardUnavailable"); });
        return;
    }
    // The mark is cleared and the car chosen only when ShowAd returns true; otherwise the car
    // stays marked and the ad can be tried again.
    if (AdsManager::Instance->ShowAd(AdType::RewardedCar)) GiveRewardedCar();
}

void ShopUI::SwitchCamera(bool b) {
    // These are references to the member fields, so the assignment at the end changes mainCam or
    // garageCam itself.
    engine::Ref<engine::Camera>& on = b ? garageCam : mainCam;
    engine::Ref<engine::Camera>& off = b ? mainCam : garageCam;
    // The new camera goes on before the old one goes off, so there is no moment with both
    // disabled.
    if (on) on->gameObject().setActive(true);
    if (off) off->gameObject().setActive(false);
    // Keeps whichever camera is now the main one, which also fills a field that was empty.
    if (engine::Camera* current = engine::Camera::main()) on = current;
}
