#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/online/IOnlineSession.h"
#include "game/online/ServerManager.h"

namespace {

// Takes every call, so the answers reach the session's side of the handling too.
class SinkSession : public engine::Component, public IOnlineSession {
public:
    void JoinRoomResult() override {}
    void UpdateFromServer(const std::string&) override {}
    void RegenerateUserProfile() override {}
    void ConnectedResult(int32_t) override {}
};

class SinkRooms : public engine::Component, public IRoomsOnlineReceiver {
public:
    void RoomsOnlineRecieved(const std::string&) override {}
};

}  // namespace

// Any bytes as a server answer body, answering each kind of request in turn: framing, labels, log-in,
// room join, room data, room list and network configuration. Nothing is sent ("NONE").
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::World* world = [] {
        engine::Log::setStderr(false);
        auto* w = new engine::World();
        engine::GameObject* go = w->createObject("Online");
        go->addComponent<ServerManager>();
        go->addComponent<SinkSession>();
        go->addComponent<SinkRooms>();
        w->runFrames(1);
        return w;
    }();
    static const ServerManager::RequestProcessing requests[] = {
        {{"Request"}, {"Config"}, "NONE/setuper.php"},
        {{"Request", "Login", "Password"}, {"Auth", "LOGIN", "0"}, "NONE/usercontroller.php"},
        {{"Request", "RoomID"}, {"JoinRoom", "FreeMap"}, "NONE/roomcontroller.php"},
        {{"Request"}, {"UpdateUserONLINE"}, "NONE/roomcontroller.php"},
    };
    ServerManager* sm = ServerManager::Instance.get();
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (const auto& r : requests) sm->HandleAnswer(r, body);
    world->runFrames(1);
    return 0;
}
