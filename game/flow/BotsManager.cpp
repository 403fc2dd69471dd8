#include "game/flow/BotsManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"

void BotsManager::start() {
    const bool police = engine::Prefs::getInt("IsPolice") == 1;
    if (botsRobbers) botsRobbers->setActive(police);
    if (botsPolice) botsPolice->setActive(!police);
}
