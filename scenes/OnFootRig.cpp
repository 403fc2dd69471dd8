/*
 * Creates the walking component on its own object and, on a separate canvas, a shaded hint panel
 * whose label is handed to that component.
 */
#include "scenes/OnFootRig.h"

#include "engine/core/GameObject.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/flow/OnFoot.h"
#include "game/localization/Tr.h"
#include "game/world/HideOnPlatform.h"
#include "game/world/VerticalGradient.h"
#include "scenes/SceneKit.h"

namespace scenes {

OnFoot* addOnFoot() {
    auto* onFoot = engine::GameObject::create("OnFoot")->addComponent<OnFoot>();
    auto* canvas = addCanvas("OnFootHUD");
    auto* panel =
        addPanel(&canvas->gameObject(), "OnFootHint", {0.5f, 0.72f}, {260, 34}, {0, 0}, {1, 1, 1, 0.85f});
    auto* shade = panel->addComponent<VerticalGradient>();
    shade->topColor = {0.16f, 0.2f, 0.27f, 1.f};
    shade->bottomColor = {0.03f, 0.04f, 0.06f, 0.7f};
    // A key hint: phones have no keyboard.
    auto* keysOnly = canvas->gameObject().addComponent<HideOnPlatform>();
    // The component sits on the canvas object, the parent of the panel and its text, so it covers
    // the whole hint.
    keysOnly->AvailableOnAndroid = false;
    keysOnly->AvailableOnIOS = false;
    // The text is looked up by this call, while the scene is being built.
    onFoot->hint = addLabel(panel, "OnFootHintText", TavixTranslation::tr("flow.onfoot.out"), {0.5f, 0.5f},
                            {260, 34}, {0, 0}, 18);
    return onFoot;
}

}  // namespace scenes
