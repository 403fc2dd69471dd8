#pragma once
#include <optional>

#include "engine/core/Statics.h"

// The device kinds the game knows. The build target fixes the answer; `--platform` overrides it for tests.
enum class DeviceKind { Desktop, Android, IOS, Web };

// What kind of device the game runs on: mobile or not, iOS, Android. The answers are worked out once, on
// the first query, from the build target (or the override set before it).
class PlatformDetector {
public:
    static bool IsMobile();
    static bool IsIOSMobile();
    static bool IsAndroidMobile();
    // A web-browser build (the platform-only buttons keep themselves there).
    static bool IsWeb();

    static void Initialize();
    // The build target's answers, used by Initialize.
    static bool IsMobileInit();
    static bool IsIOSMobileInit();
    static bool IsAndroidMobileInit();
    static DeviceKind kind();

    // Set before the first query (the app's --platform); a later change re-initialises.
    static void setOverride(std::optional<DeviceKind> kind);
    static bool initialized() { return initialized_.get(); }

private:
    static engine::Static<std::optional<DeviceKind>> override_;
    static engine::Static<bool> initialized_;
    static engine::Static<bool> isMobileDevice_;
    static engine::Static<bool> isIOSDevice_;
    static engine::Static<bool> isAndroidDevice_;
};

// The query the rest of the game uses. A phone or tablet gets the lighter settings (shorter view
// distances).
class Platform {
public:
    static bool isMobile();
    // An iPhone or iPad; false on every other device.
    static bool isIOSMobile();
    // Tests pretend to be another device; nullopt goes back to the detector's answer. An iOS override
    // implies a mobile device.
    static void setMobileOverride(std::optional<bool> mobile);
    static void setIOSOverride(std::optional<bool> ios);

private:
    static engine::Static<std::optional<bool>> mobileOverride_;
    static engine::Static<std::optional<bool>> iosOverride_;
};
