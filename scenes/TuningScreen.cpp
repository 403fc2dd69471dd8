/*
 * Builds the tuning screen's widgets and wires them to a TuningManager, which keeps references to
 * them and does the work. The manager is created first, because the button and picker callbacks
 * below capture its pointer. Input then flows one way: a tab selects a part type, the arrows or
 * the A and D keys step through the parts, and a picker change asks the manager to apply the new
 * colour. The manager sits on a child object of the tuning container, alongside the panels whose
 * callbacks use it.
 */
#include "scenes/TuningScreen.h"

#include "engine/core/GameObject.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/localization/DoNotTranslate.h"
#include "game/settings/KeyPress.h"
#include "game/shop/TuningCar.h"
#include "game/shop/TuningItem.h"
#include "game/shop/TuningManager.h"
#include "scenes/LabelText.h"
#include "scenes/SceneKit.h"

namespace scenes {

using engine::GameObject;

// Returns the manager with its text, tab and picker references filled in. No car is selected here;
// the name and part labels start empty.
TuningManager* addTuningScreen(GameObject* tuningCont, const std::vector<GameObject*>& cars) {
    auto* managerGo = GameObject::create("TuningManager", &tuningCont->transform());
    auto* m = managerGo->addComponent<TuningManager>();
    m->tuningCont = tuningCont;
    // A null car still takes a slot, so a position in the manager's list stays equal to the car
    // index: {A, null, C} keeps C at 2.
    for (GameObject* car : cars) m->cars.emplace_back(car ? car->getComponent<TuningCar>() : nullptr);

    // Left: the car, the category tabs and the stepper.
    auto* parts =
        addPanel(tuningCont, "PartsPanel", {0.f, 0.5f}, {300, 540}, {170, 30}, {0.06f, 0.08f, 0.11f, 1.f});
    m->carText = addLabel(parts, "TuningCarName", "", {0.5f, 0.f}, {280, 40}, {0, 30}, 30);
    m->carText->gameObject().addComponent<TavixTranslation::DoNotTranslate>();  // a model name
    // One row per tab. The last field is a pointer to a TuningManager member, which lets the loop
    // store each button in its own named reference.
    struct Tab {
        int type;
        const char* name;
        const char* key;
        engine::Ref<GameObject> TuningManager::*button;
    };
    const Tab tabs[] = {
        {TuningItem::WHEELS, "Wheels", "tuning.part.wheels", &TuningManager::wheelsButton},
        {TuningItem::SPOILER, "Spoiler", "tuning.part.spoiler", &TuningManager::spoilerButton},
        {TuningItem::FRONT_BUMPER, "FrontBumper", "tuning.part.frontBumper", &TuningManager::fBumperButton},
        {TuningItem::BACK_BUMPER, "BackBumper", "tuning.part.rearBumper", &TuningManager::bBumperButton},
        {TuningItem::ROOF, "Roof", "tuning.part.roof", &TuningManager::roofButton},
        {TuningManager::kBodyPaint, "Paint", "tuning.part.paint", nullptr},
    };
    // Six tabs 54 apart starting at 82 leave y at 406, so the part label lands at 416 and the
    // arrows at 472. Another tab moves both down by 54 within the panel's fixed height of 540.
    float y = 82;
    for (const Tab& tab : tabs) {
        // Copied out because the callback runs long after `tabs` and the loop variable are gone.
        const int type = tab.type;
        auto* b = addButton(parts, tab.name, "", {0.5f, 0.f}, {260, 46}, {0, y}, [m, type] {
            m->SelectType(type);
            m->DeselectTabs();
        });
        shrinkToFit(translate(b, tab.key), 14);
        // Paint has no member of its own, and writing through a null member pointer would be
        // undefined, so it goes into the tab list alone.
        if (tab.button) m->*tab.button = &b->gameObject();
        m->tabs.emplace_back(b);
        y += 54;
    }
    m->partText = shrinkToFit(addLabel(parts, "PartLabel", "", {0.5f, 0.f}, {280, 34}, {0, y + 10}, 24), 14);
    // The arrows point the way the row reads: turned round, with the buttons, in a right-to-left layout.
    for (engine::Button* arrow :
         {addButton(parts, "PartPrevious", "<", {0.5f, 0.f}, {124, 54}, {-68, y + 66},
                    [m] { m->PrevItem(); }),
          addButton(parts, "PartNext", ">", {0.5f, 0.f}, {124, 54}, {68, y + 66}, [m] { m->NextItem(); })})
        arrow->getComponent<engine::UiRect>()->flipInRightToLeft = true;
    // The keys are bound by button name, so these strings must match the names given to the two
    // arrows above.
    KeyPress::pressOn<KeyPress::AKeyPress>(parts, "PartPrevious");  // A and D step through the parts
    KeyPress::pressOn<KeyPress::DKeyPress>(parts, "PartNext");

    // Right: the colour of the shown category (or the body).
    auto* colour =
        addPanel(tuningCont, "ColorPanel", {1.f, 0.5f}, {300, 340}, {-170, 50}, {0.06f, 0.08f, 0.11f, 1.f});
    shrinkToFit(
        translate(addLabel(colour, "ColorTitle", "", {0.5f, 0.f}, {280, 36}, {0, 28}, 26), "tuning.colour"),
        16);
    auto* pickerGo = GameObject::create("ColorPicker", &colour->transform());
    pickerGo->addComponent<engine::UiRect>()->place({0.5f, 0.f}, {264, 264}, {0, 186});
    auto* picker = pickerGo->addComponent<engine::ColorPicker>();
    // The colour in the event is ignored; the manager is only told that it changed and has the
    // picker reference set below.
    picker->onValueChanged.addListener([m](engine::Color) { m->SetNewColor(); });
    m->picker = picker;
    return m;
}

}  // namespace scenes
