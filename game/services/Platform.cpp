#include "game/services/Platform.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

engine::Static<std::optional<bool>> Platform::mobileOverride_{std::nullopt};

namespace {
constexpr bool kBuiltForMobile =
#if defined(__ANDROID__) || (defined(__APPLE__) && TARGET_OS_IPHONE)
    true;
#else
    false;
#endif
}  // namespace

bool Platform::isMobile() {
    const std::optional<bool>& o = mobileOverride_.get();
    return o ? *o : kBuiltForMobile;
}

void Platform::setMobileOverride(std::optional<bool> mobile) {
    mobileOverride_ = mobile;
}
