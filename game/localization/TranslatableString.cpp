/*
 * Keeps one text in eleven languages, returns the one for the current language and fills the
 * others through a pluggable translation service. The Translate methods choose a source text, send
 * one request per target language through ask, then stamp the record with the source's hash. Later
 * calls compare that hash with the present text to tell whether the translations still belong to
 * it. Answers come in through a callback, so they may be written after the asking method has
 * returned.
 */
#include "game/localization/TranslatableString.h"

#include <algorithm>

#include "engine/base/Hash.h"
#include "engine/base/Log.h"
#include "game/localization/LanguageManager.h"

// The other overload only returns an address and writes nothing, so casting const away here
// changes no text.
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

// An empty text counts as missing: English is used instead, then Russian, and the result is empty
// when both are.
std::string TranslatableString::GetString() const {
    const std::string code = TavixTranslation::LanguageManager::GetLanguage();
    const std::string* text = textFor(code);
    if (text && !text->empty()) return *text;
    // loggedMissing_ holds the codes already reported, so a label refreshed many times logs each
    // missing language once.
    if (std::find(loggedMissing_.begin(), loggedMissing_.end(), code) == loggedMissing_.end()) {
        loggedMissing_.push_back(code);
        engine::Log::error("No Language String for l=" + code);
    }
    return _textENG.empty() ? _textRU : _textENG;
}

// Even one changed character in the source gives another hash and makes this false. A record never
// stamped is false for every text.
bool TranslatableString::AlredyTranslated(std::string_view text) const {
    return !translatedFrom.empty() && translatedFrom == engine::hash128Hex(text);
}

bool TranslatableString::HasMissing() const {
    // When the stamp fits neither source, the texts came from older wording, and that counts as
    // missing even with all eleven filled.
    if (!AlredyTranslated(_textRU) && !AlredyTranslated(_textENG)) return true;
    for (const std::string* t : {&_textRU, &_textENG, &_textES, &_textDE, &_textCN, &_textTR, &_textJP,
                                 &_textID, &_textFR, &_textHI, &_textAR}) {
        if (t->empty()) return true;
    }
    return false;
}

// An empty source leaves the old stamp in place. Otherwise the hash of empty text would make an
// empty _textENG look already translated.
void TranslatableString::stamp(std::string_view source) {
    if (!source.empty()) translatedFrom = engine::hash128Hex(source);
}

// Starts as an empty function; until one is assigned, ask logs an error and sends nothing.
engine::Static<TranslatableString::Request> TranslatableString::request{TranslatableString::Request{}};

namespace {
// The rest group, in the order its requests go out.
struct RestLanguage {
    std::string TranslatableString::*field;
    const char* service;
};
// Russian and English are left out because they serve as sources and are requested separately. A
// language added here also needs its line in textFor and in HasMissing.
const RestLanguage kRest[] = {
    {&TranslatableString::_textCN, "zh-CN"}, {&TranslatableString::_textTR, "tr"},
    {&TranslatableString::_textJP, "ja"},    {&TranslatableString::_textES, "es"},
    {&TranslatableString::_textDE, "de"},    {&TranslatableString::_textID, "id"},
    {&TranslatableString::_textFR, "fr"},    {&TranslatableString::_textHI, "hi"},
    {&TranslatableString::_textAR, "ar"},
};
}  // namespace

void TranslatableString::ask(const std::string& text, const char* serviceCode,
                             std::string TranslatableString::*field, std::function<void()> done) {
    const Request& r = request.get();
    if (!r) {
        engine::Log::error(std::string("No translation service for ") + serviceCode);
        return;
    }
    // The answer callback gets a weak handle instead of a raw this, so an answer that arrives
    // after the handle has expired is dropped. The pointer inside is renewed at every request, so
    // it names the object that asked last.
    if (!life_.self) life_.self = std::make_shared<TranslatableString*>(this);
    *life_.self = this;
    std::weak_ptr<TranslatableString*> weak = life_.self;
    r(
        text, serviceCode,
        [weak, field](std::string answer) {
            if (auto self = weak.lock()) (*self)->*field = std::move(answer);
        },
        std::move(done));
}

void TranslatableString::TranslateRest(const std::string& mainText) {
    for (const RestLanguage& l : kRest) ask(mainText, l.service, l.field, {});
}

void TranslatableString::TranslateAll(std::function<void()> callback) {
    // A current English text ends the call even if some language is empty; filling single gaps is
    // the work of TranslateMissing.
    if (AlredyTranslated(_textENG)) {
        engine::Log::message("Already translated" + _textENG + " || " + translatedFrom);
        return;
    }
    std::string source;
    if (!_textENG.empty()) {
        source = _textENG;
        ask(source, "ru", &TranslatableString::_textRU, {});
    } else {
        // Russian is the source only when there is no English text, and English is then requested
        // from it.
        source = _textRU;
        if (source.empty()) {
            engine::Log::message("Nothing to translate");
            return;
        }
        if (AlredyTranslated(source)) return;
        ask(source, "en", &TranslatableString::_textENG, std::move(callback));
    }
    TranslateRest(source);
    stamp(source);
}

void TranslatableString::TranslateFromString(const std::string& mainText, std::function<void()> callback) {
    if (mainText.empty()) return;
    // The source may be in any language, so both Russian and English are requested, each with its
    // own copy of callback.
    ask(mainText, "ru", &TranslatableString::_textRU, callback);
    ask(mainText, "en", &TranslatableString::_textENG, callback);
    TranslateRest(mainText);
    stamp(mainText);
}

// Does not look at the stamp: each call requests English and the rest again, and the answers
// overwrite existing texts.
void TranslatableString::TranslateFromRU(std::function<void()> callback) {
    const std::string source = _textRU;
    if (source.empty()) return;
    ask(source, "en", &TranslatableString::_textENG, std::move(callback));
    TranslateRest(source);
    stamp(source);
}

void TranslatableString::TranslateFromENG(std::function<void()> callback) {
    const std::string source = _textENG;
    if (source.empty()) return;
    ask(source, "ru", &TranslatableString::_textRU, std::move(callback));
    TranslateRest(source);
    stamp(source);
}

// Requests only what is empty while the source still fits the stamp, and everything once it does
// not. If the stamp came from "Play" and English now reads "Start", Russian and the nine others
// are all requested; if it still reads "Play" and only _textJP is empty, a single "ja" request
// goes out.
void TranslatableString::TranslateMissing(std::function<void()> callback) {
    std::string source;
    if (_textENG.empty()) {
        if (_textRU.empty()) {
            engine::Log::message("Nothing to translate eng:" + _textENG + " ru:" + _textRU);
            return;
        }
        source = _textRU;
        ask(source, "en", &TranslatableString::_textENG, std::move(callback));
    } else {
        source = _textENG;
        const bool current = AlredyTranslated(source);
        if (_textRU.empty() || !current) {
            engine::Log::message("Translate from TU ::: _textRU.Length" + std::to_string(_textRU.size()) +
                                 "  mainText:" + source + " AlredyTranslated(mainText)" +
                                 (current ? "True" : "False"));
            ask(source, "ru", &TranslatableString::_textRU, std::move(callback));
        }
    }
    // Worked out again because the source may be the Russian text, which was not checked above. It
    // has to come before the stamp below, which would make every source look current and leave
    // outdated texts in place.
    const bool current = AlredyTranslated(source);
    for (const RestLanguage& l : kRest) {
        if ((this->*l.field).empty() || !current) ask(source, l.service, l.field, {});
    }
    stamp(source);
}
