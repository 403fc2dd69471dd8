#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Statics.h"

namespace engine {

// Keys by their SDL key names ("A", "Up", "Space", "Tab", "Escape", "Left Shift", ...), which is also
// how recordings name them.
enum class Key : uint16_t {
    None,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    Up,
    Down,
    Left,
    Right,
    Space,
    Return,
    Escape,
    Tab,
    Backspace,
    LeftShift,
    RightShift,
    LeftCtrl,
    RightCtrl,
    LeftAlt,
    RightAlt,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Minus,
    Equals,
    Comma,
    Period,
    Slash,
    Backquote,
    PageUp,
    PageDown,
    Home,
    End,
    Insert,
    Delete,
    Count
};

std::string_view keyName(Key k);
Key keyFromName(std::string_view name);  // Key::None when unknown

struct KeyEvent {
    Key key;
    bool down;
};

// Input of one frame. Events queued between frames (by the window, a replay or a test) are applied at
// the frame boundary by `beginFrame`, so a frame sees a stable state.
class InputState {
public:
    void queueKey(Key k, bool down) { pending_.push_back({k, down}); }
    const std::vector<KeyEvent>& pendingKeys() const { return pending_; }
    void queueMouseButton(int button, bool down);
    void queueMouseMotion(Vec2 delta) { pendingMouseDelta_ += delta; }
    void setMousePosition(Vec2 p) { mousePosition_ = p; }

    // Applies the queued events; `dt` drives the smoothing of the axes. Returns the key events applied,
    // for a recorder.
    const std::vector<KeyEvent>& beginFrame(float dt);
    void releaseAll();  // e.g. on focus loss

    bool getKey(Key k) const { return held_[idx(k)]; }
    bool getKeyDown(Key k) const { return down_[idx(k)]; }
    bool getKeyUp(Key k) const { return up_[idx(k)]; }
    bool anyKeyDown() const;
    bool getMouseButton(int b) const { return b >= 0 && b < 3 && mouseHeld_[b]; }
    bool getMouseButtonDown(int b) const { return b >= 0 && b < 3 && mouseDown_[b]; }
    bool getMouseButtonUp(int b) const { return b >= 0 && b < 3 && mouseUp_[b]; }
    Vec2 mousePosition() const { return mousePosition_; }
    // "Horizontal", "Vertical" (smoothed toward the keys), "Mouse X", "Mouse Y"; 0 for unknown names.
    float getAxis(std::string_view name) const;
    float getAxisRaw(std::string_view name) const;

    bool keyboardPresent = true;
    bool cursorLocked = false;
    bool cursorVisible = true;

private:
    static size_t idx(Key k) { return static_cast<size_t>(k); }
    float rawHorizontal() const;
    float rawVertical() const;

    static constexpr size_t kKeys = static_cast<size_t>(Key::Count);
    std::array<bool, kKeys> held_{}, down_{}, up_{};
    std::array<bool, 3> mouseHeld_{}, mouseDown_{}, mouseUp_{};
    std::vector<KeyEvent> pending_, applied_;
    std::vector<std::pair<int, bool>> pendingMouse_;
    Vec2 pendingMouseDelta_{0}, mouseDelta_{0}, mousePosition_{0};
    float horizontal_ = 0, vertical_ = 0;
};

// Static access to the current world's input, for components.
class Input {
public:
    static bool getKey(Key k);
    static bool getKeyDown(Key k);
    static bool getKeyUp(Key k);
    static bool anyKeyDown();
    static bool getMouseButton(int b);
    static bool getMouseButtonDown(int b);
    static bool getMouseButtonUp(int b);
    static Vec2 mousePosition();
    static float getAxis(std::string_view name);
    static float getAxisRaw(std::string_view name);
    static bool keyboardPresent();
    static bool cursorLocked();
    static void setCursorLocked(bool locked);
    static bool cursorVisible();
    static void setCursorVisible(bool visible);

    // The player uses a touch screen: set by the app's --touch or by the window's first finger event.
    // On-screen controls show only then, so keyboard players get a clean screen.
    static Static<bool> TouchScreen;
};

}  // namespace engine
