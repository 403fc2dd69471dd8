#pragma once

class PauseUI;
class CoolMultiplayerManager;

namespace scenes {

// Online play in a driving scene: the request layer and the session on one object "Online" (with the
// room state and the room list), the server chosen by the "ServerURL" preference or the loopback
// default, the remote player template, and the hub's online panel (button with its light, nickname,
// player count) at the top left of the in-game HUD.
CoolMultiplayerManager* addOnline(PauseUI* hub);

}  // namespace scenes
