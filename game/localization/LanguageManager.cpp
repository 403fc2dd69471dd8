/*
 * Chooses, stores and announces the game's language. The saved key is the single source:
 * GetLanguage reads it afresh each time, and ChangeLanguage writes it before RefreshAll makes
 * texts and pictures read it again. On a first run, awake picks a language from the device and
 * goes through the same path.
 */
#include "game/localization/LanguageManager.h"

#include <cstdlib>
#include <optional>

#include "engine/base/Log.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/ui/UiRect.h"
#include "game/flow/SavedData.h"
#include "game/localization/ImageLanguage.h"
#include "game/localization/LanguagePickPanel.h"
#include "game/localization/Languages.h"
#include "game/localization/TextLanguage.h"
#include "game/localization/Tr.h"
#include "game/localization/TranslationCatalog.h"
#include "game/services/HouseAdClient.h"

namespace TavixTranslation {

engine::InstanceSlot<LanguageManager> LanguageManager::Instance;

namespace {
engine::Static<std::optional<std::string>> loggedBadCode{std::nullopt};  // the bad saved value logged last
}

std::string LanguageManager::GetLanguage() {
    std::string code = saved::Language.get();
    if (findLanguage(code)) return code;
    // Logs a bad value once, not on every lookup. The optional starts out empty, which differs
    // from any string, so even an empty code is reported the first time.
    if (loggedBadCode.get() != code) {  // an empty value is as bad as any other
        loggedBadCode = code;
        engine::Log::error("Unknown saved language \"" + code.substr(0, 32) + "\"; using ENG");
    }
    return DEFAULT_LANG;
}

std::string LanguageManager::languageTag() {
    const LanguageInfo* l = findLanguage(GetLanguage());
    return l ? l->tag : "en";
}

// Unknown codes are refused, so a new language needs a line here as well as a row in
// pickForDevice.
bool LanguageManager::allows(std::string_view code) const {
    if (code == "RU") return allowRU;
    if (code == "ENG") return allowEN;
    if (code == "ES") return allowES;
    if (code == "DE") return allowDE;
    if (code == "CN") return allowCN;
    if (code == "TR") return allowTR;
    if (code == "JP") return allowJA;
    if (code == "ID") return allowID;
    if (code == "FR") return allowFR;
    if (code == "HI") return allowHI;
    if (code == "AR") return allowAR;
    return false;
}

std::string LanguageManager::pickForDevice(std::string_view device) const {
    // The order of the checks: RU, ENG, ES, DE, TR, JP, CN, ID, FR, HI, AR.
    static constexpr std::pair<const char*, const char*> kOrder[] = {
        {"ru", "RU"}, {"en", "ENG"}, {"es", "ES"}, {"de", "DE"}, {"tr", "TR"}, {"ja", "JP"},
        {"zh", "CN"}, {"id", "ID"},  {"in", "ID"}, {"fr", "FR"}, {"hi", "HI"}, {"ar", "AR"},
    };
    for (const auto& [lang, code] : kOrder) {
        // The whole string must match: "de" finds DE, "de-AT" finds nothing. If DE is not allowed
        // the loop runs on, no other row fits, and the default is returned without asking allows.
        if (device == lang && allows(code)) return code;
    }
    return DEFAULT_LANG;
}

// Checks only that the code is known, not that allows accepts it; a rejected code leaves the saved
// language unchanged.
void LanguageManager::ChangeLanguage(std::string_view code) {
    if (!findLanguage(code)) {
        engine::Log::error("Not a language code: \"" + std::string(code.substr(0, 32)) + "\"");
        return;
    }
    saved::Language.set(std::string(code));
    RefreshAll();
}

void LanguageManager::RefreshAll() {
    // Set before the refresh, so that anything updated below already sees the new direction.
    engine::UiLayout::RightToLeft = IsRightToLeft();
    engine::World* w = engine::World::currentOrNull();
    if (w) {
        for (TextLanguage* t : w->findObjectsOfType<TextLanguage>()) t->RefreshText();
        for (ImageLanguage* i : w->findObjectsOfType<ImageLanguage>()) i->RefreshImage();
        if (auto* panel = w->findObjectOfType<LanguagePickPanel>(true)) panel->HidePanel();
    }
    // Listeners are told last, after the scene's texts and pictures have changed, and also when
    // there is no world.
    onChangeLang.invoke();
}

void LanguageManager::awake() {
    HouseAdClient::textSource = &tr;
    engine::UiLayout::RightToLeft = IsRightToLeft();
    // A further manager still sets the text source and direction above, but does not replace the
    // first one or choose a language again.
    if (Instance) return;
    Instance = this;
    TranslationCatalog::ensureLoaded();
    // Any saved value, even an unknown one, ends the first-run choice here; GetLanguage handles a
    // bad one by falling back to the default.
    if (saved::Language.present()) return;
    const std::string device = systemLanguage([](const char* v) { return std::getenv(v); });
    const std::string code = pickForDevice(device);
    engine::Log::message("First language " + code + " from the system language \"" + device + "\"");
    ChangeLanguage(code);
}

}  // namespace TavixTranslation
