#pragma once
#include <string>

#include "engine/core/Component.h"

namespace TavixTranslation {

// A button that switches to one language. Exactly one flag is meant to be set; with several, the
// first in the order RU, ENG, ES, DE, CN, TR, JP, ID, FR, HI, AR wins.
class LanguageBtn : public engine::Component {
public:
    bool SetRU = false, SetENG = false, SetES = false, SetDE = false, SetCN = false, SetTR = false,
         SetJP = false, SetID = false, SetFR = false, SetHI = false, SetAR = false;

    // The code of the first set flag; empty when none is set.
    std::string code() const;
    // Bound to the button's click; nothing happens without a LanguageManager.
    void OnClick_SetLanguage();
    // Shows the button when the manager allows its language, hides it otherwise.
    void start() override;
};

}  // namespace TavixTranslation
