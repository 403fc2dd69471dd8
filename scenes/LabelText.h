#pragma once
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/localization/RunTimeText.h"
#include "game/localization/TextLanguage.h"

namespace scenes {

// Lets a label shrink, down to `minSize`, when a language's text is longer than its box (its own size
// stays the largest, so short texts look as before).
inline engine::Text* shrinkToFit(engine::Text* label, float minSize) {
    label->bestFit = true;
    label->maxSize = label->fontSize;
    label->minSize = minSize;
    return label;
}

// The same for a button's own label.
inline engine::Button* shrinkToFit(engine::Button* button, float minSize) {
    if (auto* label = button->getComponent<engine::Text>()) shrinkToFit(label, minSize);
    return button;
}

// Gives a label a text built at run time: a translation record the label may carry (a shared panel's
// title) would otherwise put its own text back on the next language refresh.
inline void setBuiltText(engine::Text* label, std::string text) {
    if (!label) return;
    if (auto* record = label->getComponent<TavixTranslation::TextLanguage>())
        label->gameObject().world().destroy(record);
    TavixTranslation::showText(label, std::move(text));
}

}  // namespace scenes
