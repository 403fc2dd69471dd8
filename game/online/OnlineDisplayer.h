#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Text;
}

// Shows one room's player count from the room list while enabled.
class OnlineDisplayer : public engine::Component {
public:
    std::string RoomName;
    engine::Ref<engine::Text> _onlineT;

    void SetNewText(const std::string& newData);

    void onEnable() override;
    void onDisable() override;

private:
    void refresh();
    int token_ = 0;
};
