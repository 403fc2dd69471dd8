#pragma once
#include "engine/core/GameObject.h"
#include "engine/ui/Widgets.h"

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

}  // namespace scenes
