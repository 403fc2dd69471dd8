/*
 * Sets the shaping hint together with the text, so new text is not shaped by the previous
 * language's tag.
 */
#include "game/localization/RunTimeText.h"

#include "engine/ui/Widgets.h"
#include "game/localization/LanguageManager.h"

namespace TavixTranslation {

void showText(engine::Text* label, std::string text) {
    if (!label) return;
    label->language = LanguageManager::languageTag();
    label->text = std::move(text);
}

}  // namespace TavixTranslation
