#pragma once
#include "engine/core/Component.h"

// Hides its object, when it wakes, on the platforms where it is not available: deactivated, or scaled
// to nothing (its scripts keep running) with `HideWithScale`.
class HideOnPlatform : public engine::Component {
public:
    bool AvailableInEditor = true;  // no editor build here: not read
    bool AvailableOnDesktop = true;
    bool AvailableOnAndroid = true;  // and any other phone or tablet that is not iOS
    bool AvailableOnIOS = true;
    bool HideWithScale = false;

    // Whether the object stays on this device.
    bool isAvailable() const;
    void Hide();

    void awake() override;
};
