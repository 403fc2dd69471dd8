#include "scenes/OnFootRig.h"

#include "engine/core/GameObject.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/flow/OnFoot.h"
#include "scenes/SceneKit.h"

namespace scenes {

OnFoot* addOnFoot() {
    auto* onFoot = engine::GameObject::create("OnFoot")->addComponent<OnFoot>();
    auto* canvas = addCanvas("OnFootHUD");
    auto* panel =
        addPanel(&canvas->gameObject(), "OnFootHint", {0.5f, 0.96f}, {260, 34}, {0, 0}, {1, 1, 1, 0.85f});
    onFoot->hint = addLabel(panel, "OnFootHintText", "F: get out", {0.5f, 0.5f}, {260, 34}, {0, 0}, 18);
    return onFoot;
}

}  // namespace scenes
