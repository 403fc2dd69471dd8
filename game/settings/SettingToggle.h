#pragma once
#include "engine/core/Ref.h"
#include "engine/ui/Event.h"
#include "engine/ui/Widgets.h"
#include "game/settings/CustomSetting.h"

// A saved on/off switch on a toggle control. Its state lives under the object's name: the key exists
// (empty string) while on. The name followed by "EverSave" marks that the state was saved once; until
// then the scene value of `value` is the default and is written out.
class SettingToggle : public CustomSetting {
public:
    engine::Event<bool> onChange;
    engine::Ref<engine::Toggle> myToggle;
    bool value = false;

    void InitializeConfig() override;
    void LoadValue() override;
    void SetNewValue(engine::Toggle& toggle) override;
    void UpdateSimilar() override;
    void ProceedNewValue();
    // Takes a mirrored value from another toggle with the same key, raising no events.
    void UpdateFromOutside(bool newValue);
};
