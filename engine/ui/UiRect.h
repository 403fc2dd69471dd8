#pragma once
#include "engine/base/Math.h"
#include "engine/core/Component.h"

namespace engine {

struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;  // pixels, origin at the top-left of the window
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

// Where a UI element sits inside its parent element (or the canvas): anchors as fractions of the
// parent's rectangle (0,0 top-left, 1,1 bottom-right) plus offsets in reference pixels, which the canvas
// scales to the window. Full-stretch by default.
class UiRect : public Component {
public:
    Vec2 anchorMin{0, 0};
    Vec2 anchorMax{1, 1};
    Vec2 offsetMin{0, 0};  // top-left corner offset
    Vec2 offsetMax{0, 0};  // bottom-right corner offset
    // Turns the element's image about its centre, clockwise on the screen (a map arrow, a compass);
    // layout and input use the unturned rectangle, and children are not turned.
    float rotationDegrees = 0;

    // A fixed-size box at an anchor point: `pivotAnchor` in the parent, centred there, moved by `offset`.
    void place(Vec2 pivotAnchor, Vec2 size, Vec2 offset = {0, 0});
    ScreenRect resolve(const ScreenRect& parent, float scale) const;
};

}  // namespace engine
