/*
 * Converts between HSV and RGB, holds a picker's colour as HSV and maps points in its rectangle to
 * colour values. Both setters clamp first, so NaN or out-of-range input never reaches hsv_. With
 * HSV as the state, hue survives saturation or value dropping to 0, which a trip through RGB would
 * lose.
 */
#include "engine/ui/ColorPicker.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// NaN -> 0.
float clamp01(float v) {
    return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;
}
Hsv clamped(Hsv c) {
    return {clamp01(c.h), clamp01(c.s), clamp01(c.v)};
}
}  // namespace

Color hsvToRgb(Hsv c, float alpha) {
    c = clamped(c);
    // Hue 1 wraps to 0 so that sector stays within 0 to 5. Hue 0.5 at full s and v gives sector 3,
    // f 0, p 0, q 1: cyan.
    const float h = (c.h >= 1.f ? 0.f : c.h) * 6.f;
    const int sector = static_cast<int>(h);
    const float f = h - static_cast<float>(sector);
    const float p = c.v * (1.f - c.s), q = c.v * (1.f - c.s * f), t = c.v * (1.f - c.s * (1.f - f));
    switch (sector) {
        case 0:
            return {c.v, t, p, alpha};
        case 1:
            return {q, c.v, p, alpha};
        case 2:
            return {p, c.v, t, alpha};
        case 3:
            return {p, q, c.v, alpha};
        case 4:
            return {t, p, c.v, alpha};
        default:
            return {c.v, p, q, alpha};
    }
}

Hsv rgbToHsv(Color c) {
    const float r = clamp01(c.r), g = clamp01(c.g), b = clamp01(c.b);
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    Hsv out{0.f, mx > 0.f ? d / mx : 0.f, mx};
    if (d <= 0.f) return out;
    float h;
    if (mx == r)
        h = (g - b) / d;
    else if (mx == g)
        h = 2.f + (b - r) / d;
    else
        h = 4.f + (r - g) / d;
    h /= 6.f;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.083, wrapped to 0.917.
    if (h < 0.f) h += 1.f;
    out.h = clamp01(h);
    return out;
}

void ColorPicker::setHsv(Hsv hsv) {
    hsv = clamped(hsv);
    if (hsv == hsv_) return;
    // Stored before the event is raised, so a listener that reads hsv() sees the new colour.
    hsv_ = hsv;
    onValueChanged.invoke(color());
}

void ColorPicker::setHsvWithoutNotify(Hsv hsv) {
    hsv_ = clamped(hsv);
}

ColorPickerLayout ColorPickerLayout::of(const ui::Rect& r) {
    // The bar is a sixth of the width, at least a finger wide when there is room.
    const float gap = std::max(4.f, r.w * 0.04f);
    // Width 200 gives gap 8, bar 32 and square 160; at width 20 the half-share cap cuts the bar to
    // 8, as wide as the square.
    const float barW = std::min(std::max(r.w * 0.16f, 18.f), std::max(0.f, r.w - gap) * 0.5f);
    ColorPickerLayout l;
    l.square = {r.x, r.y, std::max(0.f, r.w - barW - gap), r.h};
    l.bar = {r.x + r.w - barW, r.y, barW, r.h};
    return l;
}

Hsv ColorPickerLayout::squareAt(float x, float y, float v) const {
    const float h = square.w > 0.f ? clamp01((x - square.x) / square.w) : 0.f;
    const float s = square.h > 0.f ? 1.f - clamp01((y - square.y) / square.h) : 1.f;
    return {h, s, v};
}

float ColorPickerLayout::barAt(float y) const {
    return bar.h > 0.f ? 1.f - clamp01((y - bar.y) / bar.h) : 1.f;
}

}  // namespace engine
