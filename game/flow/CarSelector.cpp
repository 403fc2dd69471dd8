#include "game/flow/CarSelector.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "game/flow/SavedData.h"
#include "game/services/AdsManager.h"

engine::InstanceSlot<CarSelector> CarSelector::Instance;

void CarSelector::awake() {
    Instance = this;
}

void CarSelector::start() {
    isFree[4] = saved::PickerCarBought.isOn();
    showOnlyCheck(0);
}

void CarSelector::showOnlyCheck(int i) {
    for (size_t k = 0; k < check.size(); ++k)
        if (check[k]) check[k]->setActive(static_cast<int>(k) == i);
}

void CarSelector::ChoseCar(int i) {
    if (i < 0 || i >= static_cast<int>(isFree.size())) {
        engine::Log::error("CarSelector: no car " + std::to_string(i) + " in the picker");
        return;
    }
    if (!isFree[static_cast<size_t>(i)]) {
        if (AdsManager::Instance) AdsManager::Instance->ShowAd(AdType::RewardedCar);
        return;
    }
    saved::SelectedCar.set(i);
    selectedCar = i;
    showOnlyCheck(i);
}

void CarSelector::UnlockCar() {
    saved::PickerCarBought.set(1);
    saved::SelectedCar.set(4);
    selectedCar = 4;
    isFree[4] = true;
}
