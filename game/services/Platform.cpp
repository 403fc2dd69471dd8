#include "game/services/Platform.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

engine::Static<std::optional<bool>> Platform::mobileOverride_{std::nullopt};
engine::Static<std::optional<bool>> Platform::iosOverride_{std::nullopt};

namespace {
constexpr bool kBuiltForMobile =
#if defined(__ANDROID__) || (defined(__APPLE__) && TARGET_OS_IPHONE)
    true;
#else
    false;
#endif
constexpr bool kBuiltForIOS =
#if defined(__APPLE__) && TARGET_OS_IPHONE
    true;
#else
    false;
#endif
}  // namespace

bool Platform::isMobile() {
    if (iosOverride_.get().value_or(false)) return true;
    const std::optional<bool>& o = mobileOverride_.get();
    return o ? *o : kBuiltForMobile;
}

bool Platform::isIOSMobile() {
    const std::optional<bool>& o = iosOverride_.get();
    if (o) return *o;
    return kBuiltForIOS && isMobile();
}

void Platform::setIOSOverride(std::optional<bool> ios) {
    iosOverride_ = ios;
}

void Platform::setMobileOverride(std::optional<bool> mobile) {
    mobileOverride_ = mobile;
}
