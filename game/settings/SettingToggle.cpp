/*
 * Ties a toggle control to a saved on/off value and to other toggles with the same saveKey. A
 * user's change arrives through the control's listener, then ProceedNewValue mirrors it, saves it
 * and raises onChange. Loading follows a similar path but updates the control silently.
 */
#include "game/settings/SettingToggle.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/flow/SavedData.h"

void SettingToggle::InitializeConfig() {
    myToggle = getComponent<engine::Toggle>();
    if (myToggle) {
        // The listener holds a Ref so that a change arriving after this component is gone is
        // ignored.
        engine::Ref<SettingToggle> self(this);
        myToggle->onValueChanged.addListener([self](bool on) {
            if (!self) return;
            self->value = on;
            self->ProceedNewValue();
        });
    } else {
        engine::Log::error("Not toggle component found on this object");
    }
    LoadValue();
}

void SettingToggle::LoadValue() {
    const std::string& key = gameObject().name();
    if (saveValue) {
        // A missing Toggle key alone could mean off or never saved; the second key tells them
        // apart, so a default of on does not return after the player switches it off.
        if (saved::ToggleEverSaved(key).present()) {
            value = saved::Toggle(key).present();
        } else {
            if (value) saved::Toggle(key).set();
            saved::ToggleEverSaved(key).set();
        }
    }
    // The control shows the loaded state; its own listener must not save it back.
    if (myToggle) myToggle->setIsOnWithoutNotify(value);
    UpdateSimilar();
    // Raised on loading too, so listeners already attached receive the starting state.
    onChange.invoke(value);
}

void SettingToggle::SetNewValue(engine::Toggle& toggle) {
    value = toggle.isOn();
    ProceedNewValue();
}

void SettingToggle::ProceedNewValue() {
    engine::Log::message("ProceedNewValue");
    UpdateSimilar();
    if (saveValue) {
        const std::string& key = gameObject().name();
        if (value)
            saved::Toggle(key).set();
        else
            saved::Toggle(key).erase();
    }
    onChange.invoke(value);
}

void SettingToggle::UpdateSimilar() {
    // An empty key is the default of every toggle, so it marks "not mirrored" rather than one group.
    if (saveKey.empty()) return;
    for (SettingToggle* other : gameObject().world().findObjectsOfType<SettingToggle>(true))
        if (other != this && other->saveKey == saveKey) other->UpdateFromOutside(value);
}

void SettingToggle::UpdateFromOutside(bool newValue) {
    value = newValue;
    // Set without notifying: otherwise each mirrored toggle would run its own ProceedNewValue and
    // send the value back around the group.
    if (myToggle) myToggle->setIsOnWithoutNotify(newValue);
}
