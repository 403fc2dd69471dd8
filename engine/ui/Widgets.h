#pragma once
#include <memory>
#include <string>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/ui/Event.h"

namespace engine {

class Texture;

// The root of a UI tree. Children with a UiRect lay out inside the window, scaled so that the
// reference resolution's height fills the window's height.
//
// A world-space canvas instead stands in the scene at its transform: a card `referenceResolution` UI
// pixels across, `unitsPerPixel` world units per UI pixel (times its transform's scale), drawn at the main
// camera's projection of its position and sized by its distance, in front of the screen canvases' layer below
// it (sortOrder) and far ones first. It is drawn facing the camera; turned away from it (see its transform's
// forward) the card narrows, so turning it toward the camera is the owner's job (a billboard). Hidden beyond
// `maxDistance` and behind the camera.
class Canvas : public Component {
public:
    Vec2 referenceResolution{1280, 720};
    int sortOrder = 0;
    bool worldSpace = false;
    float unitsPerPixel = 0.01f;
    float maxDistance = 150.f;
    float scaleFor(float windowHeight) const {
        return referenceResolution.y > 0 ? windowHeight / referenceResolution.y : 1.f;
    }
};

enum class TextAnchor { Left, Center, Right };

class Text : public Component {
public:
    std::string text;
    float fontSize = 24;
    std::string font = "Sans";
    Color color{1, 1, 1, 1};
    TextAnchor alignment = TextAnchor::Center;
    std::string language;  // shaping hint ("ja" picks Japanese Han forms); empty: by script
    // Best fit: the largest size in [minSize, maxSize] at which the text fits its rect unclipped.
    bool bestFit = false;
    float minSize = 10, maxSize = 40;
};

enum class ImageFill { Horizontal, Vertical, Radial360 };

class Image : public Component {
public:
    std::shared_ptr<Texture> sprite;
    Color color{1, 1, 1, 1};
    float fillAmount = 1.f;
    ImageFill fillMethod = ImageFill::Horizontal;
    bool raycastTarget = false;
};

class Button : public Component {
public:
    Event<> onClick;
    bool interactable = true;
    Color color{0.2f, 0.24f, 0.3f, 0.9f};
    // Raises the click as a press on the screen would (only when active, enabled and interactable).
    void click();
    // Held state, for controls that act while pressed (on-screen pedals); released when disabled.
    bool isPressed() const { return pressed_; }
    void setPressed(bool p);
    void onDisable() override { pressed_ = false; }

private:
    bool pressed_ = false;
};

class Slider : public Component {
public:
    Event<float> onValueChanged;
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;

    float value() const { return value_; }
    void setValue(float v);               // raises onValueChanged when the value changes
    void setValueWithoutNotify(float v);  // for code that shows a stored value
    float normalizedValue() const;

private:
    float clampValue(float v) const;
    float value_ = 0;
};

class Toggle : public Component {
public:
    Event<bool> onValueChanged;
    bool interactable = true;

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);  // raises onValueChanged when the state changes
    void setIsOnWithoutNotify(bool on) { isOn_ = on; }

private:
    bool isOn_ = false;
};

// Clips everything drawn by the element's children (not the element itself) to the element's
// rectangle: a window onto a larger picture, such as a scrolling map.
class RectMask : public Component {};

// A panel that shows and hides with a short fade and scale, in real time so it also animates while the
// game is paused. Hidden containers deactivate their object once the animation ends.
class UiContainer : public Component {
public:
    float animationSeconds = 0.18f;
    bool startVisible = true;

    void show();
    void hide();
    void showInstant();
    void hideInstant();
    bool isVisible() const { return target_ > 0.5f; }
    float alpha() const { return alpha_; }

    void awake() override;
    void update() override;

private:
    float alpha_ = 1.f;
    float target_ = 1.f;
    bool initialised_ = false;
};

}  // namespace engine
