#pragma once
#include "engine/core/Prefab.h"

class PauseUI;
class CoolMultiplayerManager;

namespace scenes {

// Online play in a driving scene: the request layer and the session on one object "Online" (with the
// room state and the room list), the server chosen by the "ServerURL" preference or the loopback
// default, the remote player template, and the hub's online panel (button with its light, nickname,
// player count) at the top left of the in-game HUD.
// Another player: the car switcher over every car of the car table (models made as the player's skin
// asks for them), the player component, the pets and the name tag.
engine::Prefab remotePlayerTemplate();

// How the scene's players are synchronised (all players of a room must agree).
struct OnlineFlags {
    bool fullRotationSync = false;  // all three angles, not the heading alone
    bool rigidBodySync = false;     // remote cars are bodies steered toward their samples (they collide)
    bool velocitySync = false;      // ticks carry velocities
};

// Also the emote picker (a button under the top-right buttons) and the health bars' template.
CoolMultiplayerManager* addOnline(PauseUI* hub, OnlineFlags flags = {});

}  // namespace scenes
