/*
 * Runs the menu's volume control, scene changes and cursor release. awake() marks the first launch
 * as done, which FirstScene reads at the next start.
 */
#include "game/flow/MainMenu.h"

#include "engine/components/AudioSystem.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/Input.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "game/flow/SavedData.h"

engine::InstanceSlot<MainMenu> MainMenu::Instance;

void MainMenu::awake() {
    Instance = this;
    saved::FirstCome.set(1);
}

void MainMenu::start() {
    engine::Physics::setGravity({0.f, -9.8f, 0.f});
    const float volume = saved::Volume.get();
    engine::AudioListener::setVolume(volume);
    // Show the stored volume without raising the slider's change event (which would write it back).
    if (slider) slider->setValueWithoutNotify(volume);
    if (volumeText) volumeText->text = std::to_string(static_cast<int>(volume * 100.f));
    // The time scale is global, so a pause left over from an earlier scene would otherwise hold
    // here.
    engine::Time::setTimeScale(1.f);
}

// Updates the label, the saved value and the listener together. The percentage is cut, not
// rounded: 0.375 shows 37.
void MainMenu::SetVolume(float v) {
    if (volumeText) volumeText->text = std::to_string(static_cast<int>(v * 100.f));
    saved::Volume.set(v);
    engine::AudioListener::setVolume(v);
}

void MainMenu::NextLevel() {
    saved::FirstCome.set(1);
    engine::SceneManager::loadScene("3_Free-Race");
}

void MainMenu::ChoseLevel(int i) {
    engine::SceneManager::loadScene(i);
}

// Frees and shows the cursor, so that the menu can be clicked.
void MainMenu::EndCamera() {
    engine::Input::setCursorLocked(false);
    engine::Input::setCursorVisible(true);
}
