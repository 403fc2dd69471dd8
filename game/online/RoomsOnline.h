#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Statics.h"
#include "game/online/IOnlineSession.h"

// How many players each room has, asked of the server when the component starts and kept for the
// whole run, so the screens of later scenes show the last answer at once.
class RoomsOnline : public engine::Component, public IRoomsOnlineReceiver {
public:
    struct RoomData {
        std::string RoomName;
        std::string PlayersData;  // the player count in decimal, or "-" for an empty room
    };

    static engine::InstanceSlot<RoomsOnline> Instance;
    static engine::Static<std::vector<RoomData>> roomDatas;  // kept across scenes for the whole run

    // OnDataUpdated: raised after every room list answer. Subscribers keep the token to leave.
    static int Subscribe(std::function<void()> listener);
    static void Unsubscribe(int token);
    static void RaiseDataUpdated();

    void RequestOnline();
    void RoomsOnlineRecieved(const std::string& payload) override;
    static RoomData& GetRoomData(std::string_view roomName);
    static std::string GetRoomPlayersData(std::string_view roomName);

    void awake() override;
    void start() override;
};
