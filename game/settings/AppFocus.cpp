/*
 * Turns gaining or losing focus into clearing or raising the focus mute, leaving other mute
 * reasons as they are.
 */
#include "game/settings/AppFocus.h"

#include "game/settings/GlobalVolumeManager.h"

void AppFocus::onApplicationFocus(bool focused) {
    if (focused)
        GlobalVolumeManager::UnMuteSoundFocus();
    else
        GlobalVolumeManager::MuteSoundFocus();
}
