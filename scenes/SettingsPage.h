#pragma once

namespace engine {
class GameObject;
}
class SettingsManager;

namespace scenes {

// Builds the settings controls (view distance, music and sound volumes, cursor and post-processing
// toggles, day/night switch time, graphics quality buttons) under `parent`, a page of about 640x620 reference
// pixels, and a SettingsManager bound to them. The manager lives on its own root object, so it wakes and
// restores the saved settings even while the page is hidden.
SettingsManager* addSettingsPage(engine::GameObject* parent);

}  // namespace scenes
