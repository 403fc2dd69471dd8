#pragma once
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Button;
class ColorPicker;
class Text;
}  // namespace engine
class TuningCar;
class TuningItem;

// The tuning screen: shows the selected car, steps through the parts of one category (saving after
// every step) and recolours the parts of that category, or the body, from the colour picker.
class TuningManager : public engine::Component {
public:
    static engine::InstanceSlot<TuningManager> Instance;
    // The mode after the five part categories: the picker paints the body; steps change nothing.
    static constexpr int kBodyPaint = 5;

    std::vector<engine::Ref<TuningCar>> cars;  // by car index
    engine::Ref<TuningCar> curTuningCar;
    int chosenCar = 0;
    int curType = 0;  // a TuningItem type, or kBodyPaint
    int curItem = 0;  // position in the category; for wheels the wheel group

    engine::Ref<engine::GameObject> wheelsButton, spoilerButton, bBumperButton, fBumperButton, roofButton;
    engine::Ref<engine::ColorPicker> picker;
    std::vector<engine::Ref<engine::Button>> tabs;  // by curType
    engine::Ref<engine::GameObject> tuningCont;
    // Optional: the car's name and the shown category with its position ("Spoiler 2 / 4").
    engine::Ref<engine::Text> carText, partText;
    engine::Color tabColor{0.2f, 0.24f, 0.3f, 0.9f}, selectedTabColor{0.85f, 0.45f, 0.1f, 0.95f};

    void SelectType(int i);
    void NextItem();
    void PrevItem();
    void ActivateItem();
    void SaveCurCar();
    void SetNewColor();
    void DeselectTabs();
    void HideContainer();

    // Begins tuning a car: takes its TuningCar and shows the buttons of the categories it has.
    void StartTuning(engine::GameObject* car);

    void awake() override;
    void start() override;

private:
    engine::Routine run();
    void step(int delta);
    void takeColorOf(const TuningItem& it);
    void refreshLabel();
};

// The category's name in logs ("Wheels", "FrontBumper", ...).
std::string tuningTypeName(int type);
// The category's title in the current language, as the part stepper shows it.
std::string tuningPartTitle(int type);
