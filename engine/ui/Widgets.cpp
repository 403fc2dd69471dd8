/*
 * Holds the state changes behind buttons, sliders, toggles and fading panels. Slider and toggle
 * setters store the new value before raising their event, so listeners read the current state. A
 * container's show and hide set a target that update() moves the alpha towards, deactivating the
 * object at zero.
 */
#include "engine/ui/Widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace engine {

void Button::click() {
    if (interactable && isActiveAndEnabled()) onClick.invoke();
}

void Button::setPressed(bool p) {
    pressed_ = p && interactable && isActiveAndEnabled();
}

float Slider::clampValue(float v) const {
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN would pass through std::clamp, so non-finite input becomes the low end first, even
    // positive infinity.
    if (!std::isfinite(v)) v = lo;
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::setValue(float v) {
    v = clampValue(v);
    if (v == value_) return;
    value_ = v;
    onValueChanged.invoke(v);
}

void Slider::setValueWithoutNotify(float v) {
    value_ = clampValue(v);
}

float Slider::normalizedValue() const {
    return maxValue == minValue ? 0.f : (value_ - minValue) / (maxValue - minValue);
}

void Toggle::setIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    onValueChanged.invoke(on);
}

void UiContainer::awake() {
    // show() and hide() set this flag first, so a later awake cannot overwrite their target with
    // startVisible.
    if (!initialised_) {
        initialised_ = true;
        alpha_ = target_ = startVisible ? 1.f : 0.f;
        if (!startVisible) gameObject().setActive(false);
    }
}

void UiContainer::show() {
    initialised_ = true;
    target_ = 1.f;
    if (!gameObject().activeSelf()) {
        // Only an inactive panel restarts from zero; one caught mid-hide fades back from its
        // current alpha.
        alpha_ = 0.f;
        gameObject().setActive(true);
    }
}

void UiContainer::hide() {
    initialised_ = true;
    target_ = 0.f;
    if (animationSeconds <= 0.f) hideInstant();
}

void UiContainer::showInstant() {
    initialised_ = true;
    target_ = alpha_ = 1.f;
    gameObject().setActive(true);
}

void UiContainer::hideInstant() {
    initialised_ = true;
    target_ = alpha_ = 0.f;
    gameObject().setActive(false);
}

void UiContainer::update() {
    if (alpha_ == target_) return;
    // With 0.18 s, a 0.03 s frame moves alpha by 1/6.
    const float step = animationSeconds > 0 ? Time::unscaledDeltaTime() / animationSeconds : 1.f;
    alpha_ = target_ > alpha_ ? std::min(target_, alpha_ + step) : std::max(target_, alpha_ - step);
    if (alpha_ <= 0.f && target_ <= 0.f) gameObject().setActive(false);
}

}  // namespace engine
