#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Statics.h"

// One text per language (a plain record owned by the component that holds it), stamped with the hash
// of the source text its other languages were translated from.
class TranslatableString {
public:
    // One machine translation of `text` into the service language `serviceCode` ("ru", "zh-CN"); the
    // answer goes to `setter` whenever it arrives, then `done` (if any) runs. Installed by the
    // translation tool; without one, requests are logged and dropped.
    using Request = std::function<void(const std::string& text, const std::string& serviceCode,
                                       std::function<void(std::string)> setter, std::function<void()> done)>;
    static engine::Static<Request> request;

    std::string _textRU, _textENG, _textES, _textDE, _textCN, _textTR, _textJP, _textID, _textFR, _textHI,
        _textAR;
    std::string translatedFrom;

    // The text for the current language. A language whose text is empty shows the English text (the
    // Russian one when English is empty too) and logs "No Language String for l=" with the code once
    // per record and language.
    std::string GetString() const;
    // The field of a saved code; null outside the eleven.
    const std::string* textFor(std::string_view code) const;
    std::string* textFor(std::string_view code);

    void SetTranslationRU(std::string t) { _textRU = std::move(t); }
    void SetTranslationENG(std::string t) { _textENG = std::move(t); }
    void SetTranslationES(std::string t) { _textES = std::move(t); }
    void SetTranslationDE(std::string t) { _textDE = std::move(t); }
    void SetTranslationCN(std::string t) { _textCN = std::move(t); }
    void SetTranslationTR(std::string t) { _textTR = std::move(t); }
    void SetTranslationJA(std::string t) { _textJP = std::move(t); }
    void SetTranslationID(std::string t) { _textID = std::move(t); }
    void SetTranslationFR(std::string t) { _textFR = std::move(t); }
    void SetTranslationHI(std::string t) { _textHI = std::move(t); }
    void SetTranslationAR(std::string t) { _textAR = std::move(t); }

    // The stamp equals the hash of `text`.
    bool AlredyTranslated(std::string_view text) const;
    // Neither main text matches the stamp, or some language is empty.
    bool HasMissing() const;
    // Stamps `source` (an empty source never writes the stamp).
    void stamp(std::string_view source);

    // Machine translation of the record. `callback` is the completion action of the main-language
    // request where one is made. Answers that arrive after the record is gone are dropped.
    void TranslateRest(const std::string& mainText);
    void TranslateAll(std::function<void()> callback = {});
    void TranslateFromString(const std::string& mainText, std::function<void()> callback = {});
    void TranslateFromRU(std::function<void()> callback = {});
    void TranslateFromENG(std::function<void()> callback = {});
    void TranslateMissing(std::function<void()> callback = {});

private:
    // A fresh token per object (copies too), so a late answer can tell whether its record still lives.
    struct Life {
        std::shared_ptr<TranslatableString*> self;
        Life() = default;
        Life(const Life&) {}
        Life& operator=(const Life&) { return *this; }
    };
    void ask(const std::string& text, const char* serviceCode, std::string TranslatableString::*field,
             std::function<void()> done);

    mutable std::vector<std::string> loggedMissing_;
    Life life_;
};
