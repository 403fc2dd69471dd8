#pragma once
#include <string>
#include <string_view>
#include <vector>

// One text per language (a plain record owned by the component that holds it), stamped with the hash
// of the source text its other languages were translated from.
class TranslatableString {
public:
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

private:
    mutable std::vector<std::string> loggedMissing_;
};
