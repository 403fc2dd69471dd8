/*
 * Stores the ID of the room a button stands for, shows it and the player count in optional labels,
 * and joins that room on click.
 */
#include "game/online/MPRoomBtn.h"

#include <string>

#include "engine/ui/Widgets.h"
#include "game/online/CoolMultiplayerManager.h"

void MPRoomBtn::SetRoomData(int32_t roomID, int32_t playersCount) {
    myroomid = roomID;
    if (roomNameT) roomNameT->text = "#" + std::to_string(roomID);
    if (playersT) playersT->text = std::to_string(playersCount);
}

void MPRoomBtn::OnClick_RoomClick() {
    if (CoolMultiplayerManager::Instance) CoolMultiplayerManager::Instance->JoinRoom(myroomid);
}
