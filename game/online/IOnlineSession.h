#pragma once
#include <cstdint>
#include <string>

// What the request layer calls on the online session (a component on the same object as the
// `ServerManager`, or else the first one in the world). Main thread.
class IOnlineSession {
public:
    virtual ~IOnlineSession() = default;
    // A "JoinRoom" answer was handled; `ServerManager::CurrentRoom()` holds the room (joined or asked for).
    virtual void JoinRoomResult() = 0;
    // The room data of a "GetRoomDataONLINE" answer (room state "^" player records).
    virtual void UpdateFromServer(const std::string& answer) = 0;
    // "MyNick" changed: make the profile anew.
    virtual void RegenerateUserProfile() = 0;
    // A log-in answer was handled completely.
    virtual void ConnectedResult(int32_t userId) = 0;
};

// The receiver of the room list (a "RoomsOnline" answer), the first one in the world.
class IRoomsOnlineReceiver {
public:
    virtual ~IRoomsOnlineReceiver() = default;
    virtual void RoomsOnlineRecieved(const std::string& answer) = 0;
};
