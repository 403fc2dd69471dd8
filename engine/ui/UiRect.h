#pragma once
#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Statics.h"

namespace engine {

struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;  // pixels, origin at the top-left of the window
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

// The direction the screens read in. Right to left mirrors the layout about each parent's centre line:
// an element anchored left sits at the right, rows run from the right, side-aligned texts and toggle boxes
// swap sides and arrows marked `flipInRightToLeft` turn round. Sizes do not change. Set by the game from
// its language; the bridge reads it every frame, so a change re-lays every screen at once.
struct UiLayout {
    static Static<bool> RightToLeft;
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
    // In a right-to-left layout the element still takes its mirrored place, but everything below it keeps
    // its left-to-right places: a map (east stays on the right), the on-screen steering.
    bool keepChildrenLeftToRight = false;
    // The element's picture or label points a way (a back or a next arrow): drawn turned round in a
    // right-to-left layout.
    bool flipInRightToLeft = false;

    // A fixed-size box at an anchor point: `pivotAnchor` in the parent, centred there, moved by `offset`.
    void place(Vec2 pivotAnchor, Vec2 size, Vec2 offset = {0, 0});
    // With `mirrored`, the place mirrored about the parent's vertical centre line (same size).
    ScreenRect resolve(const ScreenRect& parent, float scale, bool mirrored = false) const;
};

}  // namespace engine
