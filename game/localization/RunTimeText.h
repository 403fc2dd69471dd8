#pragma once
#include <string>

namespace engine {
class Text;
}

namespace TavixTranslation {

// Puts a text built at run time (tr/trf) on a label with the current language's shaping hint, as a
// record's label gets it, so Japanese kanji take their Japanese forms. Null labels are skipped.
void showText(engine::Text* label, std::string text);

}  // namespace TavixTranslation
