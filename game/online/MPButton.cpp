/*
 * Shows the multiplayer session's state as a coloured light and switches the session between
 * online and offline on a click. The light is computed only when UpdateState runs, so a click
 * alone does not recolour it here.
 */
#include "game/online/MPButton.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/online/CoolMultiplayerManager.h"

void MPButton::start() {
    UpdateState();
}

void MPButton::UpdateState() {
    CoolMultiplayerManager* session = CoolMultiplayerManager::Instance.get();
    if (!session) {
        // Without a session the button has nothing to control, so it removes its whole object.
        engine::Log::message("MP Button destroyed since no MultiplayerManager");
        gameObject().world().destroy(&gameObject());
        return;
    }
    if (!inicatorImg) return;
    const bool green = session->IsOnline() && session->ServerReachable();
    inicatorImg->color = green ? engine::Color{0, 1, 0, 1} : engine::Color{1, 0, 0, 1};
}

void MPButton::OnClick_OpenMPTab() {
    CoolMultiplayerManager* session = CoolMultiplayerManager::Instance.get();
    if (!session) return;
    if (session->IsOnline())
        session->PlayOffline();
    else
        session->PlayOnline();
}
