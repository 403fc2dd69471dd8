#pragma once
#include <string>
#include <string_view>

// What the online session needs from the request layer.
class IServer {
public:
    virtual ~IServer() = default;
    virtual bool IsConnected() const = 0;
    virtual void JoinRoom(std::string_view payload, std::string_view roomName) = 0;
    virtual void LeaveRoom() = 0;
    virtual void SetUserData(std::string_view newData) = 0;
    virtual const std::string& CurrentRoom() const = 0;
};
