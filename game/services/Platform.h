#pragma once
#include <optional>

#include "engine/core/Statics.h"

// What kind of device the game runs on. A phone or tablet gets the lighter settings (shorter view
// distances); this build's answer comes from the target it was compiled for.
class Platform {
public:
    static bool isMobile();
    // An iPhone or iPad; false on every other device.
    static bool isIOSMobile();
    // Tests pretend to be another device; nullopt goes back to the real answer. An iOS override
    // implies a mobile device.
    static void setMobileOverride(std::optional<bool> mobile);
    static void setIOSOverride(std::optional<bool> ios);

private:
    static engine::Static<std::optional<bool>> mobileOverride_;
    static engine::Static<std::optional<bool>> iosOverride_;
};
