/*
 * A list entry for one room; SetRoomData has to run before a click, because myroomid starts at 0
 * and is passed to JoinRoom.
 */
#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Text;
}

// A button that joins one room.
class MPRoomBtn : public engine::Component {
public:
    engine::Ref<engine::Text> roomNameT;
    engine::Ref<engine::Text> playersT;
    int32_t myroomid = 0;

    void SetRoomData(int32_t roomID, int32_t playersCount);
    void OnClick_RoomClick();
};
