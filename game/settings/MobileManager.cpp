#include "game/settings/MobileManager.h"

#include "engine/core/Input.h"
#include "engine/core/Time.h"

void MobileManager::start() {
    for (auto& o : objects)
        if (o) o->setActive(!isDestroyableOnMobile);
}

void MobileManager::update() {
    if (!engine::Input::getKeyDown(engine::Key::B)) return;
    // A stopped clock (pause, an ad) is not ours to restart.
    if (!slowMotionKey || engine::Time::timeScale() == 0.f) return;
    isTimeScaled = !isTimeScaled;
    engine::Time::setTimeScale(isTimeScaled ? 0.3f : 1.f);
}
