#pragma once
#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/ui/Event.h"
#include "engine/ui/UiFrame.h"

namespace engine {

// Hue, saturation and value, each in [0, 1] (hue 0 and 1 are both red).
struct Hsv {
    float h = 0, s = 0, v = 1;
    bool operator==(const Hsv&) const = default;
};
Color hsvToRgb(Hsv hsv, float alpha = 1.f);
// Hue is kept as 0 for greys, where it is undefined.
Hsv rgbToHsv(Color c);

// A colour chooser: a square of hue (left to right) and saturation (top is full), and beside it a bar
// of value (top is bright). The painter lets the pointer drag in either.
class ColorPicker : public Component {
public:
    Event<Color> onValueChanged;
    bool interactable = true;

    Hsv hsv() const { return hsv_; }
    Color color() const { return hsvToRgb(hsv_); }
    void setHsv(Hsv hsv);  // raises onValueChanged when the colour changes
    void setHsvWithoutNotify(Hsv hsv);
    void setColor(Color c) { setHsv(rgbToHsv(c)); }
    void setColorWithoutNotify(Color c) { setHsvWithoutNotify(rgbToHsv(c)); }

private:
    Hsv hsv_;
};

// Where the parts of a picker sit in its rectangle, shared by drawing and dragging so the marks follow
// the pointer.
struct ColorPickerLayout {
    ui::Rect square;  // hue across, saturation down from full
    ui::Rect bar;     // value down from full

    static ColorPickerLayout of(const ui::Rect& r);
    // The hue and saturation under a point (clamped to the square), keeping `v`.
    Hsv squareAt(float x, float y, float v) const;
    // The value under a point (clamped to the bar).
    float barAt(float y) const;
};

}  // namespace engine
