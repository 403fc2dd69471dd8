#pragma once
#include <functional>
#include <string>

#include "engine/core/Component.h"

namespace engine {
class Text;
}

namespace TavixTranslation {

// A label whose text is built at run time from records (a sentence with a name put in) and built again
// whenever the language changes, as record labels are refreshed. Sits on the label's object; a record
// (`TextLanguage`) on the same label is removed, or it would put its own text back.
class LiveText : public engine::Component {
public:
    std::function<std::string()> build;

    // Puts a live text on `label`'s object, removing a record the label carried (a shared panel's title).
    static LiveText* attach(engine::Text& label, std::function<std::string()> build);

    // Builds the text now and shows it with the language's shaping hint.
    void refresh();

    void start() override;
    void onEnable() override;

private:
    bool listening_ = false;
};

// Calls `rewrite` on every language change of the scene while `owner` lives: for a component whose texts
// are built from records and its own state (a race's progress, a price), written when that state changes
// and so, without this, left in the old language until it next changes. Call from start (the scene's
// language manager has woken by then); without a manager nothing listens.
void whenLanguageChanges(engine::Component& owner, std::function<void()> rewrite);

}  // namespace TavixTranslation
