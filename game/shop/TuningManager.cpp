/*
 * Drives the tuning screen for one car at a time. After a few frames a start-up routine picks the
 * car and hands it to StartTuning, which opens the first category that has parts. Stepping,
 * painting and the label then work from three shared values: the current car, the category and the
 * position in it. Without a current car, stepping, saving and painting do nothing. SelectType
 * changes the category but not the tab colours, so DeselectTabs has to follow it.
 */
#include "game/shop/TuningManager.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Scene.h"
#include "engine/render/Material.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Widgets.h"
#include "game/flow/SavedData.h"
#include "game/localization/LiveText.h"
#include "game/localization/RunTimeText.h"
#include "game/localization/Tr.h"
#include "game/shop/TuningCar.h"
#include "game/shop/TuningItem.h"

engine::InstanceSlot<TuningManager> TuningManager::Instance;

// Untranslated, so log lines read the same whatever the language; an unknown type such as 7 gives
// "Part 7".
std::string tuningTypeName(int type) {
    switch (type) {
        case TuningItem::WHEELS:
            return "Wheels";
        case TuningItem::SPOILER:
            return "Spoiler";
        case TuningItem::FRONT_BUMPER:
            return "FrontBumper";
        case TuningItem::BACK_BUMPER:
            return "BackBumper";
        case TuningItem::ROOF:
            return "Roof";
        case TuningManager::kBodyPaint:
            return "Paint";
        default:
            return "Part " + std::to_string(type);
    }
}

// A type without a translation key falls back to the log name, so 7 is shown as "Part 7".
std::string tuningPartTitle(int type) {
    switch (type) {
        case TuningItem::WHEELS:
            return TavixTranslation::tr("tuning.part.wheels");
        case TuningItem::SPOILER:
            return TavixTranslation::tr("tuning.part.spoiler");
        case TuningItem::FRONT_BUMPER:
            return TavixTranslation::tr("tuning.part.frontBumper");
        case TuningItem::BACK_BUMPER:
            return TavixTranslation::tr("tuning.part.rearBumper");
        case TuningItem::ROOF:
            return TavixTranslation::tr("tuning.part.roof");
        case TuningManager::kBodyPaint:
            return TavixTranslation::tr("tuning.part.paint");
        default:
            return tuningTypeName(type);
    }
}

namespace {
// Clamped before scaling because SetColorMaterial wraps its components: 256 would come out as 0.
// An input of 0.5 gives 127.5 and rounds to 128; a NaN ends as 255, since fmin returns its other
// argument.
int toByte(float v) {
    return static_cast<int>(std::lround(std::fmax(0.f, std::fmin(1.f, v)) * 255.f));
}
}  // namespace

void TuningManager::awake() {
    Instance = this;
    // The picker comes up once the car is on show.
    if (picker) picker->gameObject().setActive(false);
}

void TuningManager::start() {
    DeselectTabs();
    TavixTranslation::whenLanguageChanges(*this, [this] { refreshLabel(); });
    startRoutine(run());
}

engine::Routine TuningManager::run() {
    for (int i = 0; i < 3; ++i) co_await engine::NextFrame{};
    // In scene 0 the saved choice is not read: car 0 is taken and the other cars are not hidden.
    if (engine::SceneManager::activeSceneIndex() != 0) {
        for (const auto& car : cars)
            if (car) car->gameObject().setActive(false);
        chosenCar = saved::SelectedCar.get();
        if (chosenCar < 0 || chosenCar >= static_cast<int>(cars.size())) {
            engine::Log::error("TuningManager: stored car " + std::to_string(chosenCar) + " is outside the " +
                               std::to_string(cars.size()) + " tuning cars; tuning car 0");
            // Only this session's index is corrected; the stored value is not rewritten here.
            chosenCar = 0;
        }
    } else {
        chosenCar = 0;
    }
    // Car 0 is no valid index either when the list is empty, and an entry may be unset;
    // curTuningCar then keeps what it held.
    if (chosenCar < static_cast<int>(cars.size()) && cars[static_cast<size_t>(chosenCar)]) {
        curTuningCar = cars[static_cast<size_t>(chosenCar)];
        curTuningCar->gameObject().setActive(true);
    }
    co_await engine::NextFrame{};
    StartTuning(curTuningCar ? &curTuningCar->gameObject() : nullptr);
    co_await engine::NextFrame{};
    co_await engine::NextFrame{};
    if (picker) picker->gameObject().setActive(true);
}

// Without a TuningCar the current car is cleared, which makes later steps and colour changes
// return early, and the buttons and texts stay as they were.
void TuningManager::StartTuning(engine::GameObject* car) {
    TuningCar* tc = car ? car->getComponent<TuningCar>() : nullptr;
    if (!tc) {
        engine::Log::error("ERROR!!! " + (car ? car->name() : std::string("no car")) + " has no TuningCar");
        curTuningCar = nullptr;
        return;
    }
    curTuningCar = tc;
    tc->Prepare();
    engine::Log::message("Wheels: " + std::to_string(tc->wheels.size()) + " " + car->name());
    engine::Log::message("Roof: " + std::to_string(tc->roof.size()) + " " + car->name());
    const auto show = [](const engine::Ref<engine::GameObject>& button, const TuningCar::Items& items) {
        if (button) button->setActive(!items.empty());
    };
    show(wheelsButton, tc->wheels);
    show(spoilerButton, tc->spoilers);
    show(fBumperButton, tc->front_bumper);
    show(bBumperButton, tc->back_bumper);
    show(roofButton, tc->roof);
    if (carText) carText->text = tc->carName.empty() ? car->name() : tc->carName;
    // Open on a category the car has.
    int first = kBodyPaint;
    // The loop stops at the first category with parts: no wheels but two spoilers gives 1. A car
    // with no parts at all stays on kBodyPaint. list(t) is dereferenced untested, so it must
    // return a list for each of the five types.
    for (int t = 0; t < TuningItem::kTypeCount && first == kBodyPaint; ++t)
        if (!tc->list(t)->empty()) first = t;
    SelectType(first);
    DeselectTabs();
}

// The position restarts at 0 because it has no meaning in another category's list.
void TuningManager::SelectType(int i) {
    curType = i;
    curItem = 0;
    // The picker shows the colour of what it would now paint.
    if (curTuningCar && picker) {
        if (curType == kBodyPaint && curTuningCar->colorCarMaterial) {
            picker->setColorWithoutNotify(curTuningCar->colorCarMaterial->color());
        } else if (const TuningCar::Items* items = curTuningCar->list(curType)) {
            // The colour comes from the first part that is switched on and has a colour material;
            // if there is none, the picker keeps its colour.
            for (const auto& it : *items)
                if (it && it->colorItemMaterial && it->gameObject().activeSelf()) {
                    takeColorOf(*it);
                    break;
                }
        }
    }
    refreshLabel();
}

// Recolours the whole row from curType: the matching tab gets the selected colour, the rest the
// plain one.
void TuningManager::DeselectTabs() {
    for (size_t t = 0; t < tabs.size(); ++t)
        if (tabs[t]) tabs[t]->color = static_cast<int>(t) == curType ? selectedTabColor : tabColor;
}

void TuningManager::takeColorOf(const TuningItem& it) {
    if (picker && it.colorItemMaterial) picker->setColorWithoutNotify(it.colorItemMaterial->color());
}

// The end tests look only at the sign of delta, so it must be +1 or -1. With four spoilers and
// curItem 3, a step forward fails 3 < 3 and nothing moves; there is no wrap-around.
void TuningManager::step(int delta) {
    TuningCar* car = curTuningCar.get();
    if (!car) return;
    if (curType == TuningItem::WHEELS) {
        // Wheels step by group, not by list entry, because several wheel objects share one group.
        // The highest group is itself valid, hence < top here but < size - 1 below.
        const int top = car->maxWheelGroup();
        const bool moves = delta > 0 ? curItem < top : curItem > 0;
        if (moves) {
            curItem += delta;
            car->showWheelGroup(curItem, true);
            for (const auto& w : car->wheels)
                if (w && w->wheelGroup == curItem) takeColorOf(*w);
        }
    } else if (TuningCar::Items* items = car->list(curType)) {
        const int size = static_cast<int>(items->size());
        const bool moves = delta > 0 ? curItem < size - 1 : curItem > 0;
        // curItem may lie past a list that is empty or shorter than the last car's.
        if (moves && curItem >= 0 && curItem < size) {
            // The old part is switched off before the position moves, so the two are not left on
            // show together.
            if (auto& old = (*items)[static_cast<size_t>(curItem)]) old->setChosen(false);
            curItem += delta;
            if (auto& now = (*items)[static_cast<size_t>(curItem)]) {
                now->setChosen(true);
                takeColorOf(*now);
            }
        }
    }
    // Reached at the ends of a list too, so a step that moved nothing still saves.
    car->SaveCar();
    refreshLabel();
}

void TuningManager::NextItem() {
    step(+1);
}

void TuningManager::PrevItem() {
    step(-1);
}

// Toggles from the isActive flag that setChosen keeps, and does nothing when curItem is past the
// end of the item list.
void TuningManager::ActivateItem() {
    TuningCar* car = curTuningCar.get();
    if (!car || curItem < 0 || curItem >= static_cast<int>(car->item.size())) return;
    if (auto& it = car->item[static_cast<size_t>(curItem)]) it->setChosen(!it->isActive);
}

void TuningManager::SaveCurCar() {
    if (curTuningCar) curTuningCar->SaveCar();
}

// The colour goes through whole bytes, the form both the body and the parts take.
void TuningManager::SetNewColor() {
    TuningCar* car = curTuningCar.get();
    if (!car || !picker) return;
    const engine::Color c = picker->color();
    const int r = toByte(c.r), g = toByte(c.g), b = toByte(c.b);
    if (curType == kBodyPaint) {
        car->SetCarColorMaterial(r, g, b);
        return;
    }
    // Hidden parts of the category are painted as well, so stepping to another one keeps the
    // picked colour where it has a colour material.
    if (const TuningCar::Items* items = car->list(curType))
        for (const auto& it : *items)
            if (it) it->SetColorMaterial(r, g, b);
}

// The cursor is locked and hidden even when no container is set.
void TuningManager::HideContainer() {
    if (tuningCont) tuningCont->setActive(false);
    engine::Input::setCursorLocked(true);
    engine::Input::setCursorVisible(false);
}

void TuningManager::refreshLabel() {
    if (!partText) return;
    const TuningCar* car = curTuningCar.get();
    int count = 0;
    // Groups count from 0, so a highest group of 4 makes five choices.
    if (car && curType == TuningItem::WHEELS)
        count = car->maxWheelGroup() + 1;
    else if (const TuningCar::Items* items = car ? car->list(curType) : nullptr)
        count = static_cast<int>(items->size());
    const std::string part = tuningPartTitle(curType);
    // An empty category shows its bare title instead of "1 / 0". The position is shown from 1, so
    // curItem 0 of 4 reads as 1 of 4.
    TavixTranslation::showText(
        partText.get(), curType == kBodyPaint || count == 0
                            ? part
                            : TavixTranslation::trf("tuning.part.count", {part, std::to_string(curItem + 1),
                                                                          std::to_string(count)}));
}
