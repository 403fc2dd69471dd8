/*
 * Turns the button's flags into one language code, which decides at start whether the button is
 * shown and on click which language is set.
 */
#include "game/localization/LanguageBtn.h"

#include "engine/core/GameObject.h"
#include "game/localization/LanguageManager.h"

namespace TavixTranslation {

std::string LanguageBtn::code() const {
    const std::pair<bool, const char*> flags[] = {
        {SetRU, "RU"}, {SetENG, "ENG"}, {SetES, "ES"}, {SetDE, "DE"}, {SetCN, "CN"}, {SetTR, "TR"},
        {SetJP, "JP"}, {SetID, "ID"},   {SetFR, "FR"}, {SetHI, "HI"}, {SetAR, "AR"}};
    for (const auto& [on, c] : flags) {
        if (on) return c;
    }
    return {};
}

void LanguageBtn::OnClick_SetLanguage() {
    LanguageManager* m = LanguageManager::Instance.get();
    const std::string c = code();
    if (m && !c.empty()) m->ChangeLanguage(c);
}

void LanguageBtn::start() {
    LanguageManager* m = LanguageManager::Instance.get();
    const std::string c = code();
    // Without a manager or a flag the object keeps the active state it already had, rather than
    // being hidden.
    if (m && !c.empty()) gameObject().setActive(m->allows(c));
}

}  // namespace TavixTranslation
