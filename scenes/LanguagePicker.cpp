/*
 * Builds the settings page's language row and the panel that it opens. addLanguageRow first makes
 * sure a manager exists, then lays out a button showing the current language and a hidden panel
 * with one button per entry of the language list. Opening and closing go through the picker
 * component on the row, and a choice goes through the LanguageBtn on the pressed button. The
 * manager's change event then refreshes the row's text, so the row never has to know which button
 * was pressed.
 */
#include "scenes/LanguagePicker.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/World.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/localization/DoNotTranslate.h"
#include "game/localization/LanguageBtn.h"
#include "game/localization/LanguageManager.h"
#include "game/localization/LanguagePickPanel.h"
#include "game/localization/Languages.h"
#include "game/localization/TextLanguage.h"
#include "game/settings/EscapePanel.h"
#include "scenes/SceneKit.h"

namespace scenes {

using engine::GameObject;
using TavixTranslation::LanguageManager;

namespace {

// The codes differ from each other, so at most one flag ends up true: "DE" sets SetDE and clears
// the other ten. A code that is not compared here clears them all, so a new language needs its own
// line.
TavixTranslation::LanguageBtn* setFlag(TavixTranslation::LanguageBtn* b, const std::string& code) {
    b->SetRU = code == "RU";
    b->SetENG = code == "ENG";
    b->SetES = code == "ES";
    b->SetDE = code == "DE";
    b->SetCN = code == "CN";
    b->SetTR = code == "TR";
    b->SetJP = code == "JP";
    b->SetID = code == "ID";
    b->SetFR = code == "FR";
    b->SetHI = code == "HI";
    b->SetAR = code == "AR";
    return b;
}

// The current language's own name, and the shaping hint for its script.
void showCurrent(engine::Text* t) {
    // Name and tag are set together, because the shaping hint has to match the script of the text.
    // A language without an entry shows as "English" with the tag "en".
    const auto* info = TavixTranslation::findLanguage(LanguageManager::GetLanguage());
    t->text = info ? info->nativeName : "English";
    t->language = info ? info->tag : "en";
}

}  // namespace

LanguageManager* addLanguageManager() {
    engine::World::BuildScope scope(engine::World::current());
    // Reusing the live instance makes repeated calls harmless, and addLanguageRow relies on that.
    if (LanguageManager* m = LanguageManager::Instance.get()) return m;
    // One made earlier in the same build has not woken yet, so it is not the instance yet.
    if (auto* m = engine::World::current().findObjectOfType<LanguageManager>(true)) return m;
    auto* m = GameObject::create("LanguageManager")->addComponent<LanguageManager>();
    m->allowCN = m->allowJA = m->allowHI = m->allowAR = true;
    return m;
}

LanguagePickPanel* addLanguageRow(GameObject* page, float y) {
    engine::World::BuildScope scope(engine::World::current());
    // Needed before the row is built, since the row's text subscribes to this manager's change
    // event below.
    LanguageManager* manager = addLanguageManager();

    engine::Text* label = addLabel(page, "LanguageLabel", "", {0, 0}, {190, 30}, {115, y}, 20);
    label->alignment = engine::TextAnchor::Left;
    translate(label, "settings.language");

    auto* row = GameObject::create("LanguageRow", &page->transform());
    row->addComponent<engine::UiRect>()->place({0.5f, 0}, {240, 40}, {40, y});
    auto* picker = row->addComponent<LanguagePickPanel>();
    engine::Ref<LanguagePickPanel> p(picker);
    engine::Button* current = addButton(row, "LanguageButton", "", {0.5f, 0.5f}, {240, 40}, {0, 0}, [p] {
        if (p) p->OnClick_ShowPanel();
    });
    current->gameObject().addComponent<TavixTranslation::DoNotTranslate>();  // a language's own name
    engine::Text* currentText = current->getComponent<engine::Text>();
    currentText->bestFit = true;
    currentText->minSize = 12;
    currentText->maxSize = 22;
    showCurrent(currentText);
    engine::Ref<engine::Text> shown(currentText);
    // The manager is not part of the page and may still raise its event when the label is gone, so
    // the handle is tested on each call.
    manager->onChangeLang.addListener([shown] {
        if (shown) showCurrent(shown.get());
    });

    // The buttons, over the whole page, three to a row; hidden until the row's button opens them. Opaque:
    // the page's rows showed through between the buttons.
    GameObject* panel =
        addPanel(page, "LanguagePanel", {0.5f, 0.5f}, {600, 440}, {0, 0}, {0.08f, 0.1f, 0.13f, 1.f});
    engine::Text* title = addLabel(panel, "Title", "", {0.5f, 0}, {560, 44}, {0, 36}, 28);
    translate(title, "settings.language.pick");
    const auto& langs = TavixTranslation::languages();
    for (size_t i = 0; i < langs.size(); ++i) {
        // Entry 4 gets column 1 and row 1, so its offset is x = 110 + 190 = 300 and y = 110 + 78 =
        // 188. Eleven entries take four rows, the last at y = 344, which still fits the panel's
        // height of 440.
        const float col = static_cast<float>(i % 3), rowN = static_cast<float>(i / 3);
        engine::Button* b = addButton(panel, std::string("Language") + langs[i].code, langs[i].nativeName,
                                      {0, 0}, {180, 60}, {110 + col * 190, 110 + rowN * 78}, nullptr);
        auto* btn = setFlag(b->gameObject().addComponent<TavixTranslation::LanguageBtn>(), langs[i].code);
        b->gameObject().addComponent<TavixTranslation::DoNotTranslate>();  // each language in its own words
        engine::Ref<TavixTranslation::LanguageBtn> r(btn);
        b->onClick.addListener([r] {
            if (r) r->OnClick_SetLanguage();
        });
        engine::Text* t = b->getComponent<engine::Text>();
        // The tag is the entry's own, not the current language's, because several scripts stand
        // side by side on this panel.
        t->language = langs[i].tag;
        t->bestFit = true;
        t->minSize = 12;
        t->maxSize = 24;
    }
    picker->langButtonsGO = panel;
    EscapePanel::on(panel, [p] {
        if (p) p->HidePanel();
    });
    panel->setActive(false);
    return picker;
}

}  // namespace scenes
