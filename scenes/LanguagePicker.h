#pragma once

namespace engine {
class GameObject;
}
class LanguagePickPanel;

namespace scenes {

// The settings page's language row at `y` (reference pixels from the page's top): its label, a button
// naming the current language in its own script, and the panel of the eleven language buttons that
// the button opens over the page. Creates the scene's LanguageManager (every language allowed) when
// the scene has none yet.
LanguagePickPanel* addLanguageRow(engine::GameObject* page, float y);

}  // namespace scenes
