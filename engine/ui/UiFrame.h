#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace engine {
class Texture;
}

// One frame of the retained UI, flattened for the painter: what to draw where, and the state the
// interactive widgets show. Colours are display values, drawn as given (no gamma conversion).
namespace engine::ui {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;  // pixels, origin top-left of the window

    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

enum class WidgetKind { Image, Text, Button, Slider, Toggle, ColorPicker };
enum class TextAlign { Left, Center, Right };
// Horizontal fills from the left, Vertical from the bottom, Radial360 clockwise from 12 o'clock.
enum class FillMethod { Horizontal, Vertical, Radial360 };

struct Widget {
    uint64_t id = 0;  // stable across frames; events name it
    WidgetKind kind = WidgetKind::Image;
    Rect rect;
    float alpha = 1;   // multiplies every colour of the widget; 0 draws nothing and takes no input
    Color color;       // image tint, button face, slider bar and knob, toggle box
    std::string text;  // UTF-8; a label on buttons and toggles
    float fontSize = 24;
    std::string font = "Sans";  // family hint: "Bold" picks the bold style, "JP" prefers Japanese Han forms
    TextAlign align = TextAlign::Center;
    std::string language;  // BCP 47 hint for shaping and Han forms ("ja", "zh", "ar"); empty: by script
    bool bestFit = false;  // size the text between minFontSize and maxFontSize to fit the box
    float minFontSize = 0, maxFontSize = 0;
    Color textColor;
    const Texture* image = nullptr;
    float fillAmount = 1;  // images only, clamped to [0, 1]
    // Images whose mesh an effect recoloured: the colours of the corners bottom-left, top-left,
    // top-right, bottom-right, blended across the image in place of `color`.
    bool cornerColors = false;
    std::array<Color, 4> corners{};
    FillMethod fill = FillMethod::Horizontal;
    float value = 0, minValue = 0, maxValue = 1;    // sliders
    bool isOn = false;                              // toggles
    float hue = 0, saturation = 0, brightness = 1;  // colour pickers, each in [0, 1]
    bool interactable = true;  // false: drawn dimmed, still blocks the mouse, raises nothing
    float rotation = 0;        // images only: radians, clockwise about the rect's centre
    bool flipX = false;        // images only: the picture drawn mirrored left to right
    bool rightToLeft = false;  // laid out right to left: a toggle's box sits at the right of its text
    bool clipped = false;      // drawn only inside `clip`
    Rect clip;
};

struct Frame {
    std::vector<Widget> widgets;  // draw order, back to front; the last one under the mouse gets it

    void clear() { widgets.clear(); }
};

struct Event {
    // Buttons raise Pressed when the pointer goes down on them and Released when it comes up (anywhere),
    // besides Clicked for a release inside; held controls such as a throttle pedal use the first two.
    enum class Kind { Clicked, ValueChanged, Toggled, Pressed, Released, ColorChanged };
    uint64_t id = 0;
    Kind kind = Kind::Clicked;
    float value = 0;                                // ValueChanged: the new value within [minValue, maxValue]
    bool isOn = false;                              // Toggled: the new state
    float hue = 0, saturation = 0, brightness = 1;  // ColorChanged: the new colour
};

}  // namespace engine::ui
