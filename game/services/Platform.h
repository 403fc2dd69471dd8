#pragma once
#include <optional>

#include "engine/core/Statics.h"

// What kind of device the game runs on. A phone or tablet gets the lighter settings (shorter view
// distances); this build's answer comes from the target it was compiled for.
class Platform {
public:
    static bool isMobile();
    // Tests pretend to be another device; nullopt goes back to the real answer.
    static void setMobileOverride(std::optional<bool> mobile);

private:
    static engine::Static<std::optional<bool>> mobileOverride_;
};
