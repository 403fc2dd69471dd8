/*
 * Tests the device once, in awake(); the mobile check comes first, so the iOS and Android flags
 * count only on mobile devices.
 */
#include "game/world/HideOnPlatform.h"

#include "engine/core/GameObject.h"
#include "game/services/Platform.h"

bool HideOnPlatform::isAvailable() const {
    if (!Platform::isMobile()) return AvailableOnDesktop;
    if (Platform::isIOSMobile()) return AvailableOnIOS;
    return AvailableOnAndroid;
}

void HideOnPlatform::Hide() {
    if (HideWithScale)
        transform().setLocalScale(engine::Vec3(0));
    else
        gameObject().setActive(false);
}

void HideOnPlatform::awake() {
    if (!isAvailable()) Hide();
}
