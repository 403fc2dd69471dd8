/*
 * Switches the language buttons' object on and off; an unset reference does nothing.
 */
#include "game/localization/LanguagePickPanel.h"

#include "engine/core/GameObject.h"

void LanguagePickPanel::OnClick_ShowPanel() {
    if (langButtonsGO) langButtonsGO->setActive(true);
}

void LanguagePickPanel::HidePanel() {
    if (langButtonsGO) langButtonsGO->setActive(false);
}
