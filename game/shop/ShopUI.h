#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Camera;
class Text;
}  // namespace engine
class CarShopItem;

// The car shop: browses the cars one at a time, buys the shown car with "Money" and chooses an owned car
// as the one every driving scene spawns. `realCars` is indexed by car index, like the spawner's list.
// The first opening grants car 0.
class ShopUI : public engine::Component {
public:
    static engine::InstanceSlot<ShopUI> Instance;

    std::vector<engine::Ref<engine::GameObject>> realCars;  // each with a CarShopItem
    int curCar = 0;
    int32_t price = 0;
    engine::Ref<engine::Text> priceText, moneyText;
    engine::Ref<engine::GameObject> chooseButton, buyButton;
    engine::Ref<engine::Camera> mainCam, garageCam;
    bool final = false;  // choosing also leaves for "FreeMap"
    bool isFirstOpen = true;
    // Optional: the shown car's name, its state ("Owned", "Chosen", "For sale") and a line for refusals.
    engine::Ref<engine::Text> nameText, stateText, messageText;
    std::vector<std::string> carNames;  // by car index

    void NextCar();
    void PrevCar();
    void BuyCar();
    void ChoseCar();
    void CloseShop();
    void CheckRewardedCar();
    void GiveRewardedCar();
    void SwitchCamera(bool b);
    // The choose button: a car marked as rewarded ("IsRewardedCar") plays its ad first and is then
    // granted; any other car is chosen at once.
    void PressChoose();
    void CheckButton();

    CarShopItem* item(int index) const;

    void awake() override;
    void start() override;
    void update() override;

private:
    void refreshOwnership();
    void show(int index, bool on);
    // Shows the message `build` writes, written again on a language change until the next one (an
    // empty builder clears it).
    void say(std::function<std::string()> build);
    std::function<std::string()> message_;
    std::string carName(int index) const;
    int64_t shownMoney_ = INT64_MIN;  // the balance on the bar; none before the first refresh
};
