/*
 * Answers device questions in two layers. PlatformDetector takes its override or else the
 * compiled-in kind, and caches the mobile, iOS and Android answers in flags on the first query.
 * Platform puts its own two overrides on top and asks the detector only when they don't settle the
 * answer.
 */
#include "game/services/Platform.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

engine::Static<std::optional<bool>> Platform::mobileOverride_{std::nullopt};
engine::Static<std::optional<bool>> Platform::iosOverride_{std::nullopt};

engine::Static<std::optional<DeviceKind>> PlatformDetector::override_{std::nullopt};
engine::Static<bool> PlatformDetector::initialized_{false};
engine::Static<bool> PlatformDetector::isMobileDevice_{false};
engine::Static<bool> PlatformDetector::isIOSDevice_{false};
engine::Static<bool> PlatformDetector::isAndroidDevice_{false};

namespace {
constexpr DeviceKind kBuiltFor =
#if defined(__ANDROID__)
    DeviceKind::Android;
#elif defined(__APPLE__) && TARGET_OS_IPHONE
    DeviceKind::IOS;
#elif defined(__EMSCRIPTEN__)
    DeviceKind::Web;
#else
    DeviceKind::Desktop;
#endif
}  // namespace

DeviceKind PlatformDetector::kind() {
    return override_.get().value_or(kBuiltFor);
}

bool PlatformDetector::IsMobileInit() {
    return kind() == DeviceKind::Android || kind() == DeviceKind::IOS;
}

bool PlatformDetector::IsIOSMobileInit() {
    return kind() == DeviceKind::IOS;
}

bool PlatformDetector::IsAndroidMobileInit() {
    return kind() == DeviceKind::Android;
}

void PlatformDetector::Initialize() {
    isMobileDevice_ = IsMobileInit();
    isIOSDevice_ = IsIOSMobileInit();
    isAndroidDevice_ = IsAndroidMobileInit();
    initialized_ = true;
}

bool PlatformDetector::IsMobile() {
    if (!initialized_) Initialize();
    return isMobileDevice_;
}

bool PlatformDetector::IsIOSMobile() {
    if (!initialized_) Initialize();
    return isIOSDevice_;
}

bool PlatformDetector::IsAndroidMobile() {
    if (!initialized_) Initialize();
    return isAndroidDevice_;
}

bool PlatformDetector::IsWeb() {
    return kind() == DeviceKind::Web;
}

// Clearing initialized_ makes the next cached query work out its flag again; kind and IsWeb read
// the override directly and need no reset.
void PlatformDetector::setOverride(std::optional<DeviceKind> kind) {
    override_ = kind;
    initialized_ = false;
}

bool Platform::isMobile() {
    // A true iOS override wins even over a mobile override of false. An iOS override of false
    // decides nothing here, so the device may still be mobile.
    if (iosOverride_.get().value_or(false)) return true;
    const std::optional<bool>& o = mobileOverride_.get();
    return o ? *o : PlatformDetector::IsMobile();
}

bool Platform::isIOSMobile() {
    const std::optional<bool>& o = iosOverride_.get();
    if (o) return *o;
    // The isMobile test lets a mobile override of false also turn off iOS on an iOS build; an
    // override of true on a desktop build gives mobile but not iOS.
    return PlatformDetector::IsIOSMobile() && isMobile();
}

void Platform::setIOSOverride(std::optional<bool> ios) {
    iosOverride_ = ios;
}

void Platform::setMobileOverride(std::optional<bool> mobile) {
    mobileOverride_ = mobile;
}
