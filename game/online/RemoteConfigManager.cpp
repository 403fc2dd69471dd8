/*
 * Sends one RemoteConfig request two frames after start, through the ServerManager on the same
 * object or, failing that, the shared instance; with no server or a game folder of "NONE" it only
 * logs.
 */
#include "game/online/RemoteConfigManager.h"

#include "engine/base/Log.h"
#include "game/online/ServerManager.h"

void RemoteConfigManager::start() {
    startRoutine(startLoading());
}

engine::Routine RemoteConfigManager::startLoading() {
    co_await engine::NextFrame{};
    co_await engine::NextFrame{};
    LoadRemoteData();
}

void RemoteConfigManager::LoadRemoteData() {
    ServerManager* server = getComponent<ServerManager>();
    if (!server) server = ServerManager::Instance.get();
    if (!server || server->GameFolder == "NONE") {
        engine::Log::message("Remote config: no game server, nothing loaded");
        return;
    }
    server->NewRequest({"Request"}, {"RemoteConfig"}, server->GameFolder + "/setuper.php");
}
