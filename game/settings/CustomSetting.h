#pragma once
#include <string>

#include "engine/core/Component.h"

namespace engine {
class Toggle;
}

// Base of the saved settings placed on controls. Settings with equal non-empty `saveKey`s mirror each
// other. `start` runs `InitializeConfig`, which loads the saved value.
class CustomSetting : public engine::Component {
public:
    std::string saveKey;
    bool saveValue = true;  // whether the value is saved in the preferences store

    virtual void InitializeConfig();
    virtual void LoadValue();
    virtual void SetNewValue(engine::Toggle& toggle);
    virtual void UpdateSimilar();

    void start() override;
};
