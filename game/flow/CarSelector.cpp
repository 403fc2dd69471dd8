#include "game/flow/CarSelector.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "game/services/AdsManager.h"

using engine::Prefs;

engine::InstanceSlot<CarSelector> CarSelector::Instance;

void CarSelector::awake() {
    Instance = this;
}

void CarSelector::start() {
    isFree[4] = Prefs::getInt("BoughtCar") == 1;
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
    Prefs::setInt("SelectedCar", i);
    selectedCar = i;
    showOnlyCheck(i);
}

void CarSelector::UnlockCar() {
    Prefs::setInt("BoughtCar", 1);
    Prefs::setInt("SelectedCar", 4);
    selectedCar = 4;
    isFree[4] = true;
}
