#pragma once
#include <functional>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/Widgets.h"

namespace engine {
class World;
}

// Marks a panel that Escape closes, the way its own close button does. Escape closes one panel per
// press: the topmost open one (the highest canvas, then the one built last).
class EscapePanel : public engine::Component {
public:
    engine::Ref<engine::Button> closeButton;
    std::function<void()> close;  // for a panel without a close button

    // Shown: active, and not a container that is hiding.
    bool isShown() const;
    // Shown, and its close button (if it closes through one) can be pressed now.
    bool isOpen() const;
    // Closes the topmost shown panel. A shown panel that cannot close yet (an ad whose close button is
    // not ready) takes the press itself, so nothing under it closes. False when no panel is shown.
    static bool CloseTop(engine::World& world);
    // Marks `panel` (null is ignored) to close through `closeButton`.
    static EscapePanel* on(engine::GameObject* panel, engine::Button* closeButton);
    // The same with the button found among the panel's children by name (none found: logged, no mark).
    static EscapePanel* on(engine::GameObject* panel, std::string_view buttonName);
    static EscapePanel* on(engine::GameObject* panel, std::function<void()> close);
};

// Escape for one scene, under `parent`: a press closes the topmost open panel; two quick presses that
// find nothing to close press `back` (the scene's way back), when given.
void addEscapeKeys(engine::GameObject* parent, engine::Button* back);
