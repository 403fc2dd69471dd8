#include "game/localization/TranslatableString.h"

#include <algorithm>

#include "engine/base/Hash.h"
#include "engine/base/Log.h"
#include "game/localization/LanguageManager.h"

const std::string* TranslatableString::textFor(std::string_view code) const {
    return const_cast<TranslatableString*>(this)->textFor(code);
}

std::string* TranslatableString::textFor(std::string_view code) {
    if (code == "RU") return &_textRU;
    if (code == "ENG") return &_textENG;
    if (code == "ES") return &_textES;
    if (code == "DE") return &_textDE;
    if (code == "CN") return &_textCN;
    if (code == "TR") return &_textTR;
    if (code == "JP") return &_textJP;
    if (code == "ID") return &_textID;
    if (code == "FR") return &_textFR;
    if (code == "HI") return &_textHI;
    if (code == "AR") return &_textAR;
    return nullptr;
}

std::string TranslatableString::GetString() const {
    const std::string code = TavixTranslation::LanguageManager::GetLanguage();
    const std::string* text = textFor(code);
    if (text && !text->empty()) return *text;
    if (std::find(loggedMissing_.begin(), loggedMissing_.end(), code) == loggedMissing_.end()) {
        loggedMissing_.push_back(code);
        engine::Log::error("No Language String for l=" + code);
    }
    return _textENG.empty() ? _textRU : _textENG;
}

bool TranslatableString::AlredyTranslated(std::string_view text) const {
    return !translatedFrom.empty() && translatedFrom == engine::hash128Hex(text);
}

bool TranslatableString::HasMissing() const {
    if (!AlredyTranslated(_textRU) && !AlredyTranslated(_textENG)) return true;
    for (const std::string* t : {&_textRU, &_textENG, &_textES, &_textDE, &_textCN, &_textTR, &_textJP,
                                 &_textID, &_textFR, &_textHI, &_textAR}) {
        if (t->empty()) return true;
    }
    return false;
}

void TranslatableString::stamp(std::string_view source) {
    if (!source.empty()) translatedFrom = engine::hash128Hex(source);
}
