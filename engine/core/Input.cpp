/*
 * Turns queued key, button and motion events into one stable snapshot per frame. Events collect in
 * pending lists until beginFrame clears the last frame's edge flags, applies the queue in order,
 * and then moves the smoothed axes toward the keys now held. Queries read only that snapshot, so
 * an event queued in mid-frame stays unseen until the next beginFrame. The static Input functions
 * forward to the input state of the current world.
 */
#include "engine/core/Input.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/World.h"

namespace engine {
namespace {
// Indexed by the numeric value of Key, so the order here must match the enum exactly. A key
// inserted in one place but not the other shifts the name of each key after it.
constexpr std::array<std::string_view, static_cast<size_t>(Key::Count)> kNames = {
    "",          "A",          "B",        "C",         "D",   "E",         "F",          "G",
    "H",         "I",          "J",        "K",         "L",   "M",         "N",          "O",
    "P",         "Q",          "R",        "S",         "T",   "U",         "V",          "W",
    "X",         "Y",          "Z",        "0",         "1",   "2",         "3",          "4",
    "5",         "6",          "7",        "8",         "9",   "Up",        "Down",       "Left",
    "Right",     "Space",      "Return",   "Escape",    "Tab", "Backspace", "Left Shift", "Right Shift",
    "Left Ctrl", "Right Ctrl", "Left Alt", "Right Alt", "F1",  "F2",        "F3",         "F4",
    "F5",        "F6",         "F7",       "F8",        "F9",  "F10",       "F11",        "F12",
    "-",         "=",          ",",        ".",         "/",   "`",         "PageUp",     "PageDown",
    "Home",      "End",        "Insert",   "Delete"};

// Keyboard axes move toward their target at this rate per second and snap to 0 when reversing,
// the feel players know from desktop games.
constexpr float kAxisSensitivity = 3.f;
// Used instead of the sensitivity when the target is 0: a released axis falls from 1 to 0 in a
// third of a second.
constexpr float kAxisGravity = 3.f;
constexpr float kMouseSensitivity = 0.1f;

// Moves current toward target by at most 3 * dt and lands on it exactly, without overshoot. With
// dt 0.1 the step is 0.3, so a held key gives 0.3, 0.6, 0.9, then 1. Reversing from 0.8 toward -1
// restarts at 0 and gives -0.3 in the same call.
float approach(float current, float target, float dt) {
    if (target != 0 && current != 0 && (target > 0) != (current > 0)) current = 0;
    const float rate = target == 0 ? kAxisGravity : kAxisSensitivity;
    const float step = rate * dt;
    if (std::abs(target - current) <= step) return target;
    return current + (target > current ? step : -step);
}
}  // namespace

std::string_view keyName(Key k) {
    const auto i = static_cast<size_t>(k);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

// The search ignores case, so "left shift" finds Key::LeftShift. It starts at 1 because entry 0 is
// the empty name of Key::None.
Key keyFromName(std::string_view name) {
    if (name.empty()) return Key::None;
    for (size_t i = 1; i < kNames.size(); ++i) {
        const auto n = kNames[i];
        if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                // The casts are needed because tolower is undefined for negative char values other
                // than EOF.
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return static_cast<Key>(i);
    }
    return Key::None;
}

// Buttons outside 0 to 2 are dropped here because beginFrame indexes the button arrays without a
// check of its own.
void InputState::queueMouseButton(int button, bool down) {
    if (button >= 0 && button < 3) pendingMouse_.push_back({button, down});
}

// The returned list is a reused member, so it holds this frame's events only until the next call.
const std::vector<KeyEvent>& InputState::beginFrame(float dt) {
    down_.fill(false);
    up_.fill(false);
    mouseDown_.fill(false);
    mouseUp_.fill(false);
    applied_.clear();
    for (const auto& e : pending_) {
        const size_t i = idx(e.key);
        // queueKey accepts any value, so None and out-of-range keys are filtered out before they
        // index the arrays.
        if (e.key == Key::None || i >= kKeys) continue;
        // Only real changes count: a repeated press of a held key sets no flag and is not
        // reported. A press and release queued in the same frame set both down_ and up_ and leave
        // held_ false, so a quick tap is not lost.
        if (e.down && !held_[i]) {
            held_[i] = true;
            down_[i] = true;
            applied_.push_back(e);
        } else if (!e.down && held_[i]) {
            held_[i] = false;
            up_[i] = true;
            applied_.push_back(e);
        }
    }
    pending_.clear();
    for (auto [b, d] : pendingMouse_) {
        if (d && !mouseHeld_[b]) mouseDown_[b] = true;
        if (!d && mouseHeld_[b]) mouseUp_[b] = true;
        mouseHeld_[b] = d;
    }
    pendingMouse_.clear();
    // Motion adds up between frames and is handed over once; without the reset, the next frame
    // would count it again.
    mouseDelta_ = pendingMouseDelta_;
    pendingMouseDelta_ = Vec2(0);
    // This must follow the key events, because the raw axes read held_.
    horizontal_ = approach(horizontal_, rawHorizontal(), dt);
    vertical_ = approach(vertical_, rawVertical(), dt);
    return applied_;
}

// The releases are only queued, so keys stay held until the next beginFrame, which then reports
// them as ordinary up events.
void InputState::releaseAll() {
    for (size_t i = 1; i < kKeys; ++i)
        if (held_[i]) pending_.push_back({static_cast<Key>(i), false});
    for (int b = 0; b < 3; ++b)
        if (mouseHeld_[b]) pendingMouse_.push_back({b, false});
}

bool InputState::anyKeyDown() const {
    return std::any_of(down_.begin(), down_.end(), [](bool b) { return b; });
}

// Opposite keys cancel to 0, and holding both Right and D still gives 1, not 2.
float InputState::rawHorizontal() const {
    float v = 0;
    if (getKey(Key::Right) || getKey(Key::D)) v += 1;
    if (getKey(Key::Left) || getKey(Key::A)) v -= 1;
    return v;
}

float InputState::rawVertical() const {
    float v = 0;
    if (getKey(Key::Up) || getKey(Key::W)) v += 1;
    if (getKey(Key::Down) || getKey(Key::S)) v -= 1;
    return v;
}

float InputState::getAxis(std::string_view name) const {
    if (name == "Horizontal") return horizontal_;
    if (name == "Vertical") return vertical_;
    if (name == "Mouse X") return mouseDelta_.x * kMouseSensitivity;
    if (name == "Mouse Y") return -mouseDelta_.y * kMouseSensitivity;  // screen y grows downward
    return 0;
}

// Only the two keyboard axes have an unsmoothed form; the mouse axes give the same value as
// getAxis.
float InputState::getAxisRaw(std::string_view name) const {
    if (name == "Horizontal") return rawHorizontal();
    if (name == "Vertical") return rawVertical();
    return getAxis(name);
}

bool Input::getKey(Key k) {
    return World::current().input().getKey(k);
}
bool Input::getKeyDown(Key k) {
    return World::current().input().getKeyDown(k);
}
bool Input::getKeyUp(Key k) {
    return World::current().input().getKeyUp(k);
}
bool Input::anyKeyDown() {
    return World::current().input().anyKeyDown();
}
bool Input::getMouseButton(int b) {
    return World::current().input().getMouseButton(b);
}
bool Input::getMouseButtonDown(int b) {
    return World::current().input().getMouseButtonDown(b);
}
bool Input::getMouseButtonUp(int b) {
    return World::current().input().getMouseButtonUp(b);
}
Vec2 Input::mousePosition() {
    return World::current().input().mousePosition();
}
float Input::getAxis(std::string_view n) {
    return World::current().input().getAxis(n);
}
float Input::getAxisRaw(std::string_view n) {
    return World::current().input().getAxisRaw(n);
}
Static<bool> Input::TouchScreen(false);

bool Input::keyboardPresent() {
    return World::current().input().keyboardPresent;
}
bool Input::cursorLocked() {
    return World::current().input().cursorLocked;
}
void Input::setCursorLocked(bool l) {
    World::current().input().cursorLocked = l;
}
bool Input::cursorVisible() {
    return World::current().input().cursorVisible;
}
void Input::setCursorVisible(bool v) {
    World::current().input().cursorVisible = v;
}

}  // namespace engine
