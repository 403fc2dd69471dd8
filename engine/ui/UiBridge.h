#pragma once
#include <unordered_map>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/ui/UiClick.h"
#include "engine/ui/UiFrame.h"
#include "engine/ui/UiRect.h"

namespace engine {

class World;
class Canvas;
class Component;
class GameObject;

// Turns the scene's retained UI (canvases and the UI components below them) into a flat frame for the
// painter, and hands the painter's events back to the controls that raised them.
class UiBridge {
public:
    // Lays out every active canvas for a window of `width` x `height` pixels.
    void collect(World& world, float width, float height, ui::Frame& out);
    // Raises click, value and toggle changes on the controls still alive and interactable. With
    // `clicked`, appends every button clicked and toggle flipped (for recordings).
    void apply(const std::vector<ui::Event>& events, std::vector<UiClick>* clicked = nullptr);

private:
    // `mirrored`: the element lies in a right-to-left layout.
    void visit(GameObject& go, const ScreenRect& parent, float scale, float alpha, const ui::Rect* clip,
               bool mirrored, ui::Frame& out);
    std::unordered_map<uint64_t, Ref<Component>> controls_;
    struct WorldCard {
        Canvas* canvas;
        ScreenRect rect;
        float scale, depth;
    };
    std::vector<WorldCard> worldCards_;
};

}  // namespace engine
