#pragma once
#include <string>

#include "engine/core/Component.h"
#include "game/localization/LanguageManager.h"

namespace TavixTranslation {

// A name in three languages: English for "ENG", Chinese for "CN", Russian for every other language.
class NameTag : public engine::Component {
public:
    std::string NameRU, NameENG, NameCN;

    const std::string& GetName() const {
        const std::string l = LanguageManager::GetLanguage();
        return l == "ENG" ? NameENG : l == "CN" ? NameCN : NameRU;
    }
};
}  // namespace TavixTranslation
