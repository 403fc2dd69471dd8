/*
 * Puts a record's text, font and shaping tag on the Text beside it. The record is filled from the
 * catalog by key, at awake or at the first refresh, whichever comes first. start does the first
 * regular refresh and later enables repeat it. The remaining methods serve the translation tool:
 * they drop labels without letters, or use a label's text as a translation source.
 */
#include "game/localization/TextLanguage.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/localization/LanguageManager.h"
#include "game/localization/TranslationCatalog.h"

namespace TavixTranslation {

namespace {
// Letters of any script count; digits, spaces, punctuation and symbols do not.
bool hasLetter(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
        if (c < 0xC0) continue;  // ASCII non-letters and continuation bytes
        char32_t cp = 0;
        // The lead byte's high bits give the UTF-8 length. For "é" (C3 A9) it is 2, the mask
        // leaves 3, and the loop below yields (3 << 6) | 0x29 = 0xE9, a letter.
        int len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Skips invalid lead bytes and sequences cut off by the end of the string, so the loop
        // below stays within s.
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) continue;
        cp = c & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        const bool punctuation = (cp >= 0x2000 && cp <= 0x2BFF) || (cp >= 0x3000 && cp <= 0x303F) ||
                                 (cp >= 0xFF00 && cp <= 0xFF20) || (cp >= 0xD7 && cp <= 0xD7) ||
                                 (cp >= 0xF7 && cp <= 0xF7) || (cp >= 0x1F000);
        // The lower bound leaves out Latin-1 signs such as © (0xA9), which also take two bytes.
        if (cp >= 0xC0 && !punctuation) return true;
    }
    return false;
}
}  // namespace

void TextLanguage::awake() {
    fillFromKey();
}

void TextLanguage::fillFromKey() {
    if (key.empty() || key == filledKey_) return;
    // Remembered before the lookup, so an unknown key is logged once and not at every refresh. A
    // key changed later differs from filledKey_ and is loaded at the next refresh.
    filledKey_ = key;
    if (!TranslationCatalog::ensureLoaded().fill(key, _text))
        engine::Log::error("No translation record for key \"" + key + "\"");
}

void TextLanguage::start() {
    started_ = true;
    RefreshText();
}

// The first enable can come before start; started_ leaves that first refresh to start.
void TextLanguage::onEnable() {
    if (started_ && LanguageManager::Instance) RefreshText();
}

void TextLanguage::RefreshText() {
    // A language manager waking in the same scene may refresh this label before its own awake.
    fillFromKey();
    const std::string lang = LanguageManager::GetLanguage();
    if (lang == curTextLang) return;
    // The fonts are fields of the manager, so without one the label keeps its font but still gets
    // its text.
    if (LanguageManager::Instance) UpdateFont();
    // A right-to-left language's side-aligned labels swap sides with the rest of the layout (UiLayout).
    if (auto* label = getComponent<engine::Text>()) label->language = LanguageManager::languageTag();
    ChangeTextTo(_text.GetString());
}

void TextLanguage::ChangeTextTo(const std::string& text) {
    if (auto* label = getComponent<engine::Text>()) label->text = text;
}

// The argument is ignored; only the current language decides the font.
void TextLanguage::UpdateFont(const std::string&) {
    auto* label = getComponent<engine::Text>();
    LanguageManager* m = LanguageManager::Instance.get();
    if (!label || !m) return;
    label->font = LanguageManager::GetLanguage() == "RU" ? m->_FontRU : m->_FontENG;
}

// An object without a Text loses this component too.
void TextLanguage::FirstSetup() {
    auto* label = getComponent<engine::Text>();
    if (!label || !hasLetter(label->text)) gameObject().world().destroy(this);
}

void TextLanguage::TranslateFromCOMPONENT() {
    auto* label = getComponent<engine::Text>();
    // Without a label the source is empty, and TranslateFromString then returns with the record
    // unchanged.
    _text.TranslateFromString(label ? label->text : std::string{});
}

bool TextLanguage::HasDifferentComponentText() const {
    auto* label = getComponent<engine::Text>();
    return label && label->text != _text._textENG && label->text != _text._textRU;
}

}  // namespace TavixTranslation
