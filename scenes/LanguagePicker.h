#pragma once

namespace engine {
class GameObject;
}
class LanguagePickPanel;
namespace TavixTranslation {
class LanguageManager;
}

namespace scenes {

// The scene's LanguageManager, every language allowed (the game ships a face for each script); the
// existing one when the scene has one already. On the very first start it picks the language.
TavixTranslation::LanguageManager* addLanguageManager();

// The settings page's language row at `y` (reference pixels from the page's top): its label, a button
// naming the current language in its own script, and the panel of the eleven language buttons that
// the button opens over the page. Adds the scene's LanguageManager when it has none yet.
LanguagePickPanel* addLanguageRow(engine::GameObject* page, float y);

}  // namespace scenes
