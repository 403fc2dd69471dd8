#pragma once
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Ref.h"
#include "engine/ui/Event.h"
#include "engine/ui/Widgets.h"

// Keyboard shortcuts for menus and buttons: each component watches one key and raises its scene-bound
// event on the frame the key goes down (held keys fire once; without a keyboard nothing happens).
namespace KeyPress {

class SingleKeyPress : public engine::Component {
public:
    engine::Event<> eventToPerform;

    engine::Key key() const { return key_; }
    void update() override;

protected:
    explicit SingleKeyPress(engine::Key key) : key_(key) {}

private:
    engine::Key key_;
};

class AKeyPress : public SingleKeyPress {
public:
    AKeyPress() : SingleKeyPress(engine::Key::A) {}
};
class BKeyPress : public SingleKeyPress {
public:
    BKeyPress() : SingleKeyPress(engine::Key::B) {}
};
class DKeyPress : public SingleKeyPress {
public:
    DKeyPress() : SingleKeyPress(engine::Key::D) {}
};
class EscKeyPress : public SingleKeyPress {
public:
    EscKeyPress() : SingleKeyPress(engine::Key::Escape) {}
};
class FKeyPress : public SingleKeyPress {
public:
    FKeyPress() : SingleKeyPress(engine::Key::F) {}
};
class GKeyPress : public SingleKeyPress {
public:
    GKeyPress() : SingleKeyPress(engine::Key::G) {}
};
class RKeyPress : public SingleKeyPress {
public:
    RKeyPress() : SingleKeyPress(engine::Key::R) {}
};
class SpaceKeyPress : public SingleKeyPress {
public:
    SpaceKeyPress() : SingleKeyPress(engine::Key::Space) {}
};
class TabKeyListener : public SingleKeyPress {
public:
    TabKeyListener() : SingleKeyPress(engine::Key::Tab) {}
};

// Escape pressed twice within `tapCD` seconds of real time fires once; a third quick press starts a new
// pair.
class FastEscapeTap : public engine::Component {
public:
    // No single press is waiting. Not 0: a first press in the run's first half second must not pair
    // with the start of the clock.
    static constexpr double kNoPress = -1e30;

    engine::Event<> eventToPerform;
    float tapCD = 0.5f;
    double lastEscPress = kNoPress;  // real time of the waiting single press

    // One Escape press at real time `now`; true when it completes a pair (the event is raised).
    bool tap(double now);
    void update() override;
};

// The button of `on`'s child `name`; null (logged) when there is none.
engine::Button* childButton(engine::GameObject* on, std::string_view name);

// A `Key` shortcut on `on` that presses `button` (as a click would: only while it is active and
// interactable). The shortcut works while `on` is active.
template <class Key>
Key* pressOn(engine::GameObject* on, engine::Button* button) {
    auto* k = on->addComponent<Key>();
    engine::Ref<engine::Button> b = button;
    k->eventToPerform.addListener([b] {
        if (b) b->click();
    });
    return k;
}

// The same for the button among `on`'s children named `buttonName` (none: logged, no shortcut).
template <class Key>
Key* pressOn(engine::GameObject* on, std::string_view buttonName) {
    engine::Button* b = childButton(on, buttonName);
    return b ? pressOn<Key>(on, b) : nullptr;
}

}  // namespace KeyPress
