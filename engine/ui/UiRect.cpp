#include "engine/ui/UiRect.h"

namespace engine {

void UiRect::place(Vec2 pivotAnchor, Vec2 size, Vec2 offset) {
    anchorMin = anchorMax = pivotAnchor;
    offsetMin = offset - size * 0.5f;
    offsetMax = offset + size * 0.5f;
}

ScreenRect UiRect::resolve(const ScreenRect& p, float scale) const {
    const float x0 = p.x + anchorMin.x * p.w + offsetMin.x * scale;
    const float y0 = p.y + anchorMin.y * p.h + offsetMin.y * scale;
    const float x1 = p.x + anchorMax.x * p.w + offsetMax.x * scale;
    const float y1 = p.y + anchorMax.y * p.h + offsetMax.y * scale;
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

}  // namespace engine
