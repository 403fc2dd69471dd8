/*
 * Removes browser-only buttons on other platforms, keeps the highest score given to it, and
 * switches objects on or off.
 */
#include "game/services/WebPlatformButtons.h"

#include "engine/core/GameObject.h"
#include "game/services/Platform.h"

void WebOnlyButton::awake() {
    if (!PlatformDetector::IsWeb()) engine::Object::destroy(&gameObject());
}

void LeaderboardController::SetNewHS(int32_t score) {
    // An empty best_ takes any first score, even 0 or a negative one; after 40, another 40 changes
    // nothing.
    if (!best_ || score > *best_) best_ = score;
}

void ContainerGameObjectExtenstion::Show(engine::GameObject* object) {
    if (object) object->setActive(true);
}

void ContainerGameObjectExtenstion::Hide(engine::GameObject* object) {
    if (object) object->setActive(false);
}
