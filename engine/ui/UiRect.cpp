/*
 * Turns anchors, relative to the parent, and offsets, scaled to pixels, into window rectangles.
 */
#include "engine/ui/UiRect.h"

namespace engine {

Static<bool> UiLayout::RightToLeft(false);

void UiRect::place(Vec2 pivotAnchor, Vec2 size, Vec2 offset) {
    anchorMin = anchorMax = pivotAnchor;
    offsetMin = offset - size * 0.5f;
    offsetMax = offset + size * 0.5f;
}

ScreenRect UiRect::resolve(const ScreenRect& p, float scale, bool mirrored) const {
    float x0 = p.x + anchorMin.x * p.w + offsetMin.x * scale;
    const float y0 = p.y + anchorMin.y * p.h + offsetMin.y * scale;
    float x1 = p.x + anchorMax.x * p.w + offsetMax.x * scale;
    if (mirrored) {
        // Reflects both edges about the parent's centre: with parent x 100, w 200, edges is 400
        // and 120..150 becomes 250..280.
        const float edges = 2.f * p.x + p.w;
        const float left = edges - x1;
        x1 = edges - x0;
        x0 = left;
    }
    const float y1 = p.y + anchorMax.y * p.h + offsetMax.y * scale;
    // Edges that cross give size 0, not a negative one.
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

}  // namespace engine
