/*
 * Keeps labels and other run-time texts in step with the language by listening to the manager's
 * onChangeLang. A LiveText stores a build function, runs it at start and again on each change, and
 * passes the result to showText. whenLanguageChanges offers the same hook to components that write
 * their texts themselves.
 */
#include "game/localization/LiveText.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/localization/LanguageManager.h"
#include "game/localization/RunTimeText.h"
#include "game/localization/TextLanguage.h"

namespace TavixTranslation {

LiveText* LiveText::attach(engine::Text& label, std::function<std::string()> build) {
    if (auto* record = label.getComponent<TextLanguage>()) label.gameObject().world().destroy(record);
    auto* live = label.gameObject().addComponent<LiveText>();
    live->build = std::move(build);
    return live;
}

void LiveText::refresh() {
    if (!build) return;
    showText(getComponent<engine::Text>(), build());
}

// Removes a record here too, since one may have joined the label after attach, or attach was not
// used.
void LiveText::start() {
    if (auto* record = getComponent<TextLanguage>()) gameObject().world().destroy(record);
    refresh();
    // The scene's manager lives as long as the scene, and so does this label.
    if (LanguageManager* m = LanguageManager::Instance.get(); m && !listening_) {
        listening_ = true;
        // The listener holds a Ref and tests it, so a change after this label is gone does
        // nothing.
        m->onChangeLang.addListener([self = engine::Ref<LiveText>(this)] {
            if (self) self->refresh();
        });
    }
}

// Each call adds a listener; calling twice for one owner runs its rewrite twice per change.
void whenLanguageChanges(engine::Component& owner, std::function<void()> rewrite) {
    LanguageManager* m = LanguageManager::Instance.get();
    if (!m || !rewrite) return;
    m->onChangeLang.addListener(
        [self = engine::Ref<engine::Component>(&owner), rewrite = std::move(rewrite)] {
            if (self) rewrite();
        });
}

// Does nothing before start has registered the listener; afterwards each enable builds the text
// anew from current state.
void LiveText::onEnable() {
    if (listening_) refresh();
}

}  // namespace TavixTranslation
