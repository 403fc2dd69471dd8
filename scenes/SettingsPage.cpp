/*
 * Lays out the settings page as numbered rows and ties each control to a SettingsManager or, for
 * graphics quality, to a QualityLevelChanger. The row helpers create the label and control at the
 * height rowY gives; addSettingsPage then sets starting values, adds the listener and stores the
 * control in the manager's field. From there data runs both ways: listeners pass changes to the
 * manager, and the stored references let the manager reach the controls and value texts.
 */
#include "scenes/SettingsPage.h"

#include <functional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/settings/QualityLevelChanger.h"
#include "game/settings/SettingsManager.h"
#include "scenes/LanguagePicker.h"
#include "scenes/SceneKit.h"

namespace scenes {

using engine::GameObject;
using engine::Vec2;

namespace {
constexpr float kFirstRow = 100.f;
constexpr float kRowStep = 56.f;

// Row 0 is centred at 100 and row 7, the last one used, at 100 + 56 * 7 = 492.
float rowY(int row) {
    return kFirstRow + kRowStep * static_cast<float>(row);
}

// On a page 640 wide the label spans x 20 to 210, the slider column 240 to 480 and the value text
// 530 to 620, so widening one column means checking its neighbours.
void addRowLabel(GameObject* parent, int row, const std::string& name, const std::string& key) {
    translate(addLabel(parent, name + "Label", "", {0, 0}, {190, 30}, {115, rowY(row)}, 20), key)->alignment =
        engine::TextAnchor::Left;
}

// The label argument is a translation key, not display text. valueText is an output: it binds the
// new, still empty text to the manager's field passed in.
engine::Slider* addSliderRow(GameObject* parent, int row, const std::string& name, const std::string& label,
                             float minValue, float maxValue, engine::Ref<engine::Text>& valueText) {
    addRowLabel(parent, row, name, label);
    engine::Slider* s = addSlider(parent, name + "Slider", {0.5f, 0}, {240, 22}, {40, rowY(row)});
    s->minValue = minValue;
    s->maxValue = maxValue;
    valueText = addLabel(parent, name + "Value", "", {1, 0}, {90, 30}, {-65, rowY(row)}, 20);
    return s;
}

engine::Toggle* addToggleRow(GameObject* parent, int row, const std::string& name, const std::string& key) {
    auto* go = GameObject::create(name + "Toggle", &parent->transform());
    go->addComponent<engine::UiRect>()->place({0.5f, 0}, {420, 34}, {0, rowY(row)});
    auto* text = go->addComponent<engine::Text>();
    // Set the size before translate, which fixes the best fit range from it.
    text->fontSize = 20;
    text->alignment = engine::TextAnchor::Left;
    translate(text, key);
    return go->addComponent<engine::Toggle>();
}
}  // namespace

SettingsManager* addSettingsPage(GameObject* parent) {
    auto* manager = GameObject::create("SettingsManager")->addComponent<SettingsManager>();
    // The manager is not a child of the page, so listeners hold it by Ref and do nothing once it
    // is gone.
    engine::Ref<SettingsManager> m(manager);

    engine::Slider* view = addSliderRow(parent, 0, "ViewDistance", "settings.viewDistance", 50.f, 1000.f,
                                        manager->viewDistanceText);
    view->wholeNumbers = true;
    // The starting value is set silently and before the listener is added, so building the page
    // does not call ChangeViewDistance.
    view->setValueWithoutNotify(200.f);
    view->onValueChanged.addListener([m](float v) {
        if (m) m->ChangeViewDistance(v);
    });
    manager->viewDistanceSlider = view;

    engine::Slider* music =
        addSliderRow(parent, 1, "Music", "settings.music", 0.f, 1.f, manager->curMusicText);
    music->onValueChanged.addListener([m](float v) {
        if (m) m->ChangeMusic(v);
    });
    manager->musicSlider = music;

    engine::Slider* sounds =
        addSliderRow(parent, 2, "Sounds", "settings.sounds", 0.f, 1.f, manager->curSoundsText);
    sounds->onValueChanged.addListener([m](float v) {
        if (m) m->ChangeSounds(v);
    });
    manager->soundsSlider = sounds;

    engine::Toggle* cursor = addToggleRow(parent, 3, "Cursor", "settings.cursor");
    cursor->onValueChanged.addListener([m](bool on) {
        if (m) m->ChangeCursorVisability(on);
    });
    manager->cursorVisToggle = cursor;

    engine::Toggle* pp = addToggleRow(parent, 4, "PostProcessing", "settings.postProcessing");
    pp->onValueChanged.addListener([m](bool on) {
        if (m) m->ChangePostProcessing(on);
    });
    manager->PP_Toggle = pp;

    engine::Slider* dayNight =
        addSliderRow(parent, 5, "DayNight", "settings.dayNight", 30.f, 300.f, manager->curDayNightText);
    dayNight->wholeNumbers = true;
    dayNight->setValueWithoutNotify(90.f);
    dayNight->onValueChanged.addListener([m](float v) {
        if (m) m->ChangeDayNightTimer(v);
    });
    manager->dayNightTimerSlider = dayNight;

    // Graphics quality: lower, the level number, raise.
    addRowLabel(parent, 6, "Quality", "settings.quality");
    auto* quality = GameObject::create("QualityLevelChanger", &parent->transform());
    // This box fills the slider column, and its children are placed inside its 240 width: the
    // lower button at 0 to 56, the number at 75 to 165, the raise button at 184 to 240.
    quality->addComponent<engine::UiRect>()->place({0.5f, 0}, {240, 40}, {40, rowY(6)});
    // Lower on the left, as the sliders above run, in every language.
    quality->getComponent<engine::UiRect>()->keepChildrenLeftToRight = true;
    auto* changer = quality->addComponent<QualityLevelChanger>();
    engine::Ref<QualityLevelChanger> c(changer);
    addButton(quality, "QualityDown", "-", {0, 0.5f}, {56, 36}, {28, 0}, [c] {
        if (c) c->OnClick_Decrease();
    });
    changer->_qualityLevelT = addLabel(quality, "QualityValue", "", {0.5f, 0.5f}, {90, 36}, {0, 0}, 22);
    addButton(quality, "QualityUp", "+", {1, 0.5f}, {56, 36}, {-28, 0}, [c] {
        if (c) c->OnClick_Increase();
    });

    addLanguageRow(parent, rowY(7));
    return manager;
}

}  // namespace scenes
