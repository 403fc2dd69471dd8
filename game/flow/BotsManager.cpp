/*
 * Activates one of two bot groups at start, chosen by the saved police flag, and deactivates the
 * other.
 */
#include "game/flow/BotsManager.h"

#include "engine/core/GameObject.h"
#include "game/flow/SavedData.h"

void BotsManager::start() {
    const bool police = saved::IsPolice.isOn();
    if (botsRobbers) botsRobbers->setActive(police);
    if (botsPolice) botsPolice->setActive(!police);
}
