/*
 * Runs the car picker: it keeps the stored selection, the check marks, the button labels and the
 * message line in step. A free car is stored, marked and respawned, while a locked one only brings
 * a message and an ad request. UnlockCar opens slot 4, whose state is saved and read back at
 * start.
 */
#include "game/flow/CarSelector.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/Widgets.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/SavedData.h"
#include "game/localization/LanguageManager.h"
#include "game/localization/Tr.h"
#include "game/services/AdsManager.h"

engine::InstanceSlot<CarSelector> CarSelector::Instance;

void CarSelector::awake() {
    Instance = this;
}

void CarSelector::start() {
    isFree[4] = saved::PickerCarBought.isOn();
    // The mark shows the car that is stored as selected; a car from the shop outside the picker has none.
    selectedCar = saved::SelectedCar.get();
    showOnlyCheck(selectedCar);
    refreshLabels();
    // The locked marks are records: a language picked meanwhile relabels the buttons.
    if (auto* languages = TavixTranslation::LanguageManager::Instance.get())
        languages->onChangeLang.addListener([self = engine::Ref<CarSelector>(this)] {
            // The manager's listener list may outlast this picker, hence the Ref and its check.
            // The message is cleared because its text was built in the previous language.
            if (!self) return;
            self->refreshLabels();
            self->say("");
        });
}

// An index with no mark, such as a shop car's, clears them all.
void CarSelector::showOnlyCheck(int i) {
    for (size_t k = 0; k < check.size(); ++k)
        if (check[k]) check[k]->setActive(static_cast<int>(k) == i);
}

// isFree and carNames are indexed by label, so both need an entry for each one in carLabels.
void CarSelector::refreshLabels() {
    for (size_t k = 0; k < carLabels.size(); ++k)
        if (carLabels[k])
            carLabels[k]->text =
                isFree[k] ? carNames[k] : TavixTranslation::trf("flow.picker.locked", {carNames[k]});
}

void CarSelector::say(const std::string& message) {
    if (messageText) messageText->text = message;
}

void CarSelector::showPickedCar() {
    if (CarSpawner::Instance) CarSpawner::Instance->Respawn();
}

void CarSelector::ChoseCar(int i) {
    if (i < 0 || i >= static_cast<int>(isFree.size())) {
        engine::Log::error("CarSelector: no car " + std::to_string(i) + " in the picker");
        return;
    }
    const std::string& name = carNames[static_cast<size_t>(i)];
    // The stored car and its mark stay as they were; asking for the ad does not unlock anything
    // here.
    if (!isFree[static_cast<size_t>(i)]) {
        say(name.empty() ? TavixTranslation::tr("flow.picker.lockedThis")
                         : TavixTranslation::trf("flow.picker.lockedCar", {name}));
        if (AdsManager::Instance) AdsManager::Instance->ShowAd(AdType::RewardedCar);
        return;
    }
    // Stored before showPickedCar, because Respawn is given no index.
    saved::SelectedCar.set(i);
    selectedCar = i;
    showOnlyCheck(i);
    say(name.empty() ? "" : TavixTranslation::trf("flow.picker.selected", {name}));
    showPickedCar();
}

// Sets the saved flag for later starts and isFree[4] for this one, then selects the car directly
// without passing through ChoseCar.
void CarSelector::UnlockCar() {
    saved::PickerCarBought.set(1);
    saved::SelectedCar.set(4);
    selectedCar = 4;
    // Must precede refreshLabels, or the button would keep its locked label.
    isFree[4] = true;
    showOnlyCheck(4);
    refreshLabels();
    const std::string& name = carNames[4];
    say(name.empty() ? TavixTranslation::tr("flow.picker.unlockedThis")
                     : TavixTranslation::trf("flow.picker.unlocked", {name}));
    showPickedCar();
}
