#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/Event.h"
#include "game/online/OnlineTexts.h"

// The named parameters a room shares. A local change travels in the next report; the server merges it
// into the room state, and every device applies the room state that comes with each room-data answer.
class RoomStateManager : public engine::Component {
public:
    struct StateParam {
        std::string Name;
        std::string Data;
        engine::Event<std::string> OnChange;
        // Logs the change and raises OnChange with the value.
        void Changed();
    };

    static engine::InstanceSlot<RoomStateManager> Instance;  // the first one created

    std::vector<StateParam> roomParams;
    std::string RoomChangeStr;  // "name|value&" per change not yet reported
    bool rsChanged = false;

    void SetParamLocally(std::string_view paramName, std::string_view paramValue);
    void SetParamFromServer(std::string_view paramName, std::string_view paramValue);
    // Applies a received room state; a text that does not read as a whole is logged and changes nothing.
    void LoadRoomState(std::string_view roomStateData);
    std::string GetRoomChangeStr();
    bool RoomStateChanged();
    StateParam* find(std::string_view name);

    void awake() override;

private:
    std::vector<online::StatePair> pairs_;
    std::string error_;
};
