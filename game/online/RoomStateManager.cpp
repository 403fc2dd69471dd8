/*
 * Keeps the room's parameters in step in both directions. A local set stores the value, notifies
 * listeners and queues the change as text for the next report, while values from the server are
 * stored and announced but not queued, so they do not echo back. Only names already in roomParams
 * are accepted, and an equal value is ignored.
 */
#include "game/online/RoomStateManager.h"

#include "engine/base/Log.h"

engine::InstanceSlot<RoomStateManager> RoomStateManager::Instance;

namespace {
// The characters that frame reports and room data; a value holding one would break the text it travels in.
bool framingSafe(std::string_view s) {
    return s.find_first_of("|&%#^/?") == std::string_view::npos;
}
}  // namespace

void RoomStateManager::StateParam::Changed() {
    engine::Log::message(Name + " changed to:" + Data);
    OnChange.invoke(Data);
}

void RoomStateManager::awake() {
    if (!Instance) Instance = this;
}

RoomStateManager::StateParam* RoomStateManager::find(std::string_view name) {
    for (StateParam& p : roomParams)
        if (p.Name == name) return &p;
    return nullptr;
}

void RoomStateManager::SetParamLocally(std::string_view paramName, std::string_view paramValue) {
    StateParam* p = find(paramName);
    if (!p || p->Data == paramValue) return;
    if (!framingSafe(paramValue)) {
        engine::Log::error("Room parameter " + p->Name + " not set: the value holds a reserved character");
        return;
    }
    p->Data = std::string(paramValue);
    p->Changed();
    // Setting A to 1 and then to 2 queues "A|1&A|2&": changes are appended in order and not
    // merged.
    RoomChangeStr += p->Name;
    RoomChangeStr += '|';
    RoomChangeStr += p->Data;
    RoomChangeStr += '&';
    rsChanged = true;
}

void RoomStateManager::SetParamFromServer(std::string_view paramName, std::string_view paramValue) {
    StateParam* p = find(paramName);
    if (!p || p->Data == paramValue) return;
    engine::Log::message(p->Name + " SERVERchange from:" + p->Data + "  to:" + std::string(paramValue));
    p->Data = std::string(paramValue);
    p->Changed();
}

void RoomStateManager::LoadRoomState(std::string_view roomStateData) {
    if (roomStateData.empty()) return;
    if (!online::parseRoomState(roomStateData, pairs_, error_)) {
        engine::Log::error("Room state ignored: " + error_);
        return;
    }
    for (const online::StatePair& pair : pairs_) SetParamFromServer(pair.name, pair.value);
}

// Hands the queued text over and empties the queue, so each change is given out once. The closing
// '&' is stripped, which turns "A|1&B|2&" into "A|1&B|2". rsChanged is separate and is cleared by
// RoomStateChanged.
std::string RoomStateManager::GetRoomChangeStr() {
    std::string s = std::move(RoomChangeStr);
    RoomChangeStr.clear();
    while (!s.empty() && s.back() == '&') s.pop_back();
    return s;
}

bool RoomStateManager::RoomStateChanged() {
    const bool was = rsChanged;
    rsChanged = false;
    return was;
}
