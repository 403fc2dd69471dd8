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

    // Shown (a container that is hiding counts as closed) and its close button, if any, can be pressed.
    bool isOpen() const;
    // Presses the close button of the topmost open panel; false when none is open.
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
