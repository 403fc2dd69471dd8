#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/online/MPPlayer.h"

class PlayerGameObject;

// Carries out the actions received for a remote player when its car reaches their sample. Actions come
// from other players and are checked: an unknown id, a number that does not parse or a health beyond
// reason is logged and skipped.
class MP_PlayerActions : public engine::Component {
public:
    using OnlineAction = MPPlayer::TransformOnlineData::OnlineAction;

    engine::Ref<PlayerGameObject> playerGameObject;

    void PerformActions(const std::vector<OnlineAction>& actions);
    void PerformAction(const OnlineAction& action);

    void awake() override;

private:
    std::string nickname() const;
};
