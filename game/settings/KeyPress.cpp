/*
 * Polls the keyboard each update and raises an event on a key press, or for FastEscapeTap on a
 * quick pair of Escapes. The time comes from the unscaled clock, so pairs also work while the game
 * is paused.
 */
#include "game/settings/KeyPress.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/core/Time.h"

namespace KeyPress {

void SingleKeyPress::update() {
    if (engine::Input::keyboardPresent() && engine::Input::getKeyDown(key_)) eventToPerform.invoke();
}

bool FastEscapeTap::tap(double now) {
    // Presses at 10.0, 10.3 and 10.5 fire once, at 10.3; the third finds kNoPress and waits as a
    // new first press.
    if (now - lastEscPress < tapCD) {
        lastEscPress = kNoPress;
        eventToPerform.invoke();
        return true;
    }
    lastEscPress = now;
    return false;
}

void FastEscapeTap::update() {
    if (engine::Input::keyboardPresent() && engine::Input::getKeyDown(engine::Key::Escape))
        tap(engine::Time::unscaledTime());
}

engine::Button* childButton(engine::GameObject* on, std::string_view name) {
    engine::Transform* t = on ? on->transform().find(name) : nullptr;
    auto* b = t ? t->gameObject().getComponent<engine::Button>() : nullptr;
    if (!b)
        engine::Log::error("Shortcut: no button " + std::string(name) + (on ? " under " + on->name() : ""));
    return b;
}

}  // namespace KeyPress
