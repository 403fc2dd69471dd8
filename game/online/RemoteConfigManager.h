#pragma once
#include "engine/core/Component.h"
#include "engine/core/Routine.h"

// Loads the remote configuration (RemoteConfig) from the game server. It sits on the online object, so it
// exists only when the run may go online; two frames after the scene starts, once the request layer has
// started, it asks the server, and the answer lands in RemoteConfig.
class RemoteConfigManager : public engine::Component {
public:
    void LoadRemoteData();
    void start() override;

private:
    engine::Routine startLoading();
};
