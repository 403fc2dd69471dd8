#pragma once
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/Event.h"

namespace TavixTranslation {

// The current language: saved under "Language", chosen from the system language on the first start,
// pushed to every language-aware text and image when it changes. One per scene; the first one that
// wakes is `Instance`.
class LanguageManager : public engine::Component {
public:
    static constexpr const char* DEFAULT_LANG = "ENG";
    static engine::InstanceSlot<LanguageManager> Instance;

    engine::Event<> onChangeLang;   // raised at the end of every RefreshAll
    std::string _FontRU = "Sans";   // font hint of labels while the language is "RU"
    std::string _FontENG = "Sans";  // ... and in every other language
    std::string _Legacy_Font = "Sans";

    // Which languages the first start may pick and which language buttons show.
    bool allowRU = true, allowEN = true, allowCN = false, allowTR = true, allowJA = false, allowDE = true,
         allowES = true, allowID = true, allowFR = true, allowHI = false, allowAR = false;

    // The saved code, "ENG" when there is none. A saved value that is not one of the eleven codes reads
    // as "ENG" too and is logged once (the stored value stays until the player picks a language).
    static std::string GetLanguage();
    static bool IsRussian() { return GetLanguage() == "RU"; }
    static bool IsEnglish() { return GetLanguage() == "ENG"; }
    static bool IsChinese() { return GetLanguage() == "CN"; }
    static bool IsTurkish() { return GetLanguage() == "TR"; }
    static bool IsJapanese() { return GetLanguage() == "JP"; }
    static bool IsSpanish() { return GetLanguage() == "ES"; }
    static bool IsGerman() { return GetLanguage() == "DE"; }
    static bool IsIndonesian() { return GetLanguage() == "ID"; }
    // Whether the current language reads right to left (Arabic): its screens lay out mirrored.
    static bool IsRightToLeft() { return GetLanguage() == "AR"; }
    // The BCP 47 tag of the current language ("ja", "ar"), for shaping.
    static std::string languageTag();

    void ChangeLanguageToRU() { ChangeLanguage("RU"); }
    void ChangeLanguageToENG() { ChangeLanguage("ENG"); }
    void ChangeLanguageToES() { ChangeLanguage("ES"); }
    void ChangeLanguageToDE() { ChangeLanguage("DE"); }
    void ChangeLanguageToCN() { ChangeLanguage("CN"); }
    void ChangeLanguageToTR() { ChangeLanguage("TR"); }
    void ChangeLanguageToJP() { ChangeLanguage("JP"); }
    void ChangeLanguageToID() { ChangeLanguage("ID"); }
    void ChangeLanguageToFR() { ChangeLanguage("FR"); }
    void ChangeLanguageToHI() { ChangeLanguage("HI"); }
    void ChangeLanguageToAR() { ChangeLanguage("AR"); }
    // Saves `code` (one of the eleven; anything else is logged and ignored) and refreshes the scene.
    void ChangeLanguage(std::string_view code);

    // The screens' layout direction, active texts, then active images, then the pick panel hides, then
    // onChangeLang.
    void RefreshAll();

    // Whether the allow flag of a code is on.
    bool allows(std::string_view code) const;
    // The code the first start picks for a device language ("de", "zh", ...): its own when allowed,
    // else "ENG".
    std::string pickForDevice(std::string_view deviceLanguage) const;

    void awake() override;
};

}  // namespace TavixTranslation
