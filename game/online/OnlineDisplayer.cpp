/*
 * Keeps a label in step with RoomsOnline between onEnable and onDisable. The callback captures
 * this, so onDisable has to unsubscribe it; a token_ of 0 means not subscribed.
 */
#include "game/online/OnlineDisplayer.h"

#include "engine/ui/Widgets.h"
#include "game/online/RoomsOnline.h"

void OnlineDisplayer::onEnable() {
    if (!token_) token_ = RoomsOnline::Subscribe([this] { refresh(); });
    refresh();
}

void OnlineDisplayer::onDisable() {
    if (token_) RoomsOnline::Unsubscribe(token_);
    token_ = 0;
}

void OnlineDisplayer::refresh() {
    SetNewText(RoomsOnline::GetRoomPlayersData(RoomName));
}

void OnlineDisplayer::SetNewText(const std::string& newData) {
    if (_onlineT) _onlineT->text = newData;
}
