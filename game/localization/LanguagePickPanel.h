#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class GameObject;
}

// The panel of language buttons: shown by a button, hidden after every language change.
class LanguagePickPanel : public engine::Component {
public:
    engine::Ref<engine::GameObject> langButtonsGO;

    void OnClick_ShowPanel();
    void HidePanel();
};
