/*
 * Fetches the room list when the component starts, stores each count as display text and then
 * tells the subscribers. The store and the listeners are static, so they do not depend on one
 * component living on, and a subscriber has to leave with its token.
 */
#include "game/online/RoomsOnline.h"

#include "engine/base/Log.h"
#include "game/online/OnlineTexts.h"
#include "game/online/ServerManager.h"

engine::InstanceSlot<RoomsOnline> RoomsOnline::Instance;
engine::Static<std::vector<RoomsOnline::RoomData>> RoomsOnline::roomDatas{{}};

namespace {
struct Listener {
    int token;
    std::function<void()> f;
};
// Listeners belong to the scene's displayers; a reset (tests) drops them with the scene.
engine::Static<std::vector<Listener>> listeners{{}};
engine::Static<int> nextToken{1};
}  // namespace

int RoomsOnline::Subscribe(std::function<void()> listener) {
    const int token = nextToken;
    nextToken = token + 1;
    listeners->push_back({token, std::move(listener)});
    return token;
}

void RoomsOnline::Unsubscribe(int token) {
    std::erase_if(listeners.mutableValue(), [token](const Listener& l) { return l.token == token; });
}

void RoomsOnline::RaiseDataUpdated() {
    const auto copy = listeners.get();  // a listener may leave while being called
    for (const Listener& l : copy)
        if (l.f) l.f();
}

void RoomsOnline::awake() {
    Instance = this;
}

void RoomsOnline::start() {
    RequestOnline();
}

void RoomsOnline::RequestOnline() {
    if (ServerManager::Instance) ServerManager::Instance->GetRoomsOnline();
}

void RoomsOnline::RoomsOnlineRecieved(const std::string& payload) {
    engine::Log::message("RoomsOnlineRecieved:" + payload);
    std::vector<online::RoomCount> rooms;
    online::parseRoomList(payload, rooms);
    // Rooms absent from the answer keep their earlier text, since entries are updated or added but
    // not removed here.
    for (const online::RoomCount& r : rooms)
        GetRoomData(r.name).PlayersData = r.players == 0 ? "-" : std::to_string(r.players);
    RaiseDataUpdated();
}

// Finds or adds the entry. The reference is good only until the next new room, because push_back
// may move the vector's elements. A new entry starts with an empty text, whereas
// GetRoomPlayersData gives "-" for an unknown name.
RoomsOnline::RoomData& RoomsOnline::GetRoomData(std::string_view roomName) {
    auto& all = roomDatas.mutableValue();
    for (RoomData& d : all)
        if (d.RoomName == roomName) return d;
    all.push_back({std::string(roomName), ""});
    return all.back();
}

std::string RoomsOnline::GetRoomPlayersData(std::string_view roomName) {
    for (const RoomData& d : roomDatas.get())
        if (d.RoomName == roomName) return d.PlayersData;
    return "-";
}
