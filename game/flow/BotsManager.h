#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

// The player meets the other side: police bots for a robber, robber bots for the police.
class BotsManager : public engine::Component {
public:
    engine::Ref<engine::GameObject> botsPolice;
    engine::Ref<engine::GameObject> botsRobbers;
    void start() override;
};
