#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Widgets.h"
#include "game/localization/TranslatableString.h"

namespace TavixTranslation {

// A label that follows the language: on its object's Text it puts the record's text for the current
// language and the language's font. With `key` set, the record is filled from the translation files
// when the component wakes (scene records stay as they are when the key is unknown).
class TextLanguage : public engine::Component {
public:
    TranslatableString _text;
    std::string key;
    std::string curTextLang = "-";  // never changed, so every refresh applies the text again

    void RefreshText();
    void ChangeTextTo(const std::string& text);
    void UpdateFont(const std::string& unused = {});
    // For the translation tool: removes this component when its label's text has no letter at all.
    void FirstSetup();
    // The label's text differs from both the English and the Russian record texts.
    bool HasDifferentComponentText() const;
    void TryTranslate() {}

    // The record's translation operations, with MainLanguageTranslated as their completion action.
    void TranslateAll() {
        _text.TranslateAll([] { MainLanguageTranslated(); });
    }
    void TranslateFromRU() {
        _text.TranslateFromRU([] { MainLanguageTranslated(); });
    }
    void TranslateFromENG() {
        _text.TranslateFromENG([] { MainLanguageTranslated(); });
    }
    void TranslateMissing() {
        _text.TranslateMissing([] { MainLanguageTranslated(); });
    }
    // The label's current text as the source of every language.
    void TranslateFromCOMPONENT();
    static void MainLanguageTranslated() {}

    void awake() override;
    void onEnable() override;
    void start() override;

private:
    void fillFromKey();
    bool started_ = false;
    std::string filledKey_;
};

}  // namespace TavixTranslation
