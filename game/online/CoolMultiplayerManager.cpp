/*
 * Runs the player's side of an online room: it joins the room of the active scene, reports the own
 * car in ticks, and turns each answer into the set of other players on the scene. ConnectedResult
 * and JoinRoomResult continue the flow after the server's answers, the latter by starting
 * OnlineReporting. UpdateFromServer matches the answer's records with roomPlayers by nickname.
 * Changes to the room state travel in the same reports and wait in unconfirmedChanges_ until an
 * answer shows them. ForceAutoconnect holds the wish to be online across the log-in.
 */
#include "game/online/CoolMultiplayerManager.h"

#include "game/flow/SavedData.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/online/EmoteManager.h"
#include "game/online/IServer.h"
#include "game/online/MPButton.h"
#include "game/online/MPPlayer.h"
#include "game/online/OnlineTexts.h"
#include "game/online/PlayerGameObject.h"
#include "game/online/RoomStateManager.h"
#include "game/online/ServerManager.h"

engine::Static<bool> CoolMultiplayerManager::DisplayExtraInfo{false};
engine::InstanceSlot<CoolMultiplayerManager> CoolMultiplayerManager::Instance;
engine::Static<engine::Event<std::string>> CoolMultiplayerManager::OnIDLoaded{{}};

int CoolMultiplayerManager::WorldManager::GetMPRoomID() {
    // Scene index 0 plays in room 1, index 3 in room 4.
    return engine::SceneManager::activeSceneIndex() + 1;
}

void CoolMultiplayerManager::awake() {
    // The first manager to wake keeps the slot; a later one does not replace it.
    if (!Instance) Instance = this;
}

void CoolMultiplayerManager::start() {
    playersParent = engine::GameObject::create("PlayerMP");
    _server = getComponent<IServer>();
    if (!_server) engine::Log::error("CoolMultiplayerManager: no server on " + gameObject().name());
    // Both buffers are cleared rather than rebuilt between reports, so their memory is reused.
    ticks_.reserve(2048);
    report_.reserve(2048);
    RegenerateUserProfile();
    // Taken before the first comparison in update(), which refreshes the buttons on a change only.
    lastReachable_ = ServerReachable();
    RefreshButtons();
}

void CoolMultiplayerManager::update() {
    // The online light follows the server's reachability as well as the session's state.
    const bool reachable = ServerReachable();
    if (reachable != lastReachable_) {
        lastReachable_ = reachable;
        RefreshButtons();
    }
}

bool CoolMultiplayerManager::ServerReachable() const {
    if (!_server || !_server->IsConnected()) return false;
    // The request layer on this object knows whether its last request got an answer.
    if (auto* sm = dynamic_cast<const ServerManager*>(_server)) return sm->lastRequestSuccessfull;
    return true;
}

void CoolMultiplayerManager::RefreshButtons() {
    for (MPButton* b : gameObject().world().findObjectsOfType<MPButton>()) b->UpdateState();
}

void CoolMultiplayerManager::RegenerateUserProfile() {
    // The whole object is replaced; values that SetProfileParams put into the old one are not
    // copied over.
    userProfile = std::make_unique<UserProfile>();
    if (_nickT) _nickT->text = userProfile->NickName;
}

void CoolMultiplayerManager::ConnectedResult(int32_t userId) {
    userID = std::to_string(userId);
    OnIDLoaded->invoke(userID);
    RegenerateUserProfile();
    // This is the join that PlayOnline put off when it was called before the log-in.
    if (ForceAutoconnect) JoinRoom(WorldManager::GetMPRoomID());
}

void CoolMultiplayerManager::PlayOnline() {
    engine::Log::message("PlayOnline");
    // Set before the connection check, because ConnectedResult reads it when the log-in answer
    // comes.
    ForceAutoconnect = true;
    // Before the log-in answer a join would carry no account; the log-in answer joins instead.
    if (_server && !_server->IsConnected()) {
        engine::Log::message("PlayOnline: joining once logged in");
        setOnlineText("...");
        RefreshButtons();
        return;
    }
    JoinRoom(WorldManager::GetMPRoomID());
}

void CoolMultiplayerManager::PlayOffline() {
    engine::Log::message("PlayOffline");
    ForceAutoconnect = false;
    if (_server) _server->LeaveRoom();
    DeleteAllOnlinePlayers();
    // Without this the routine would go on handing reports to the server after the room was left.
    reportingC.stop();
    reportingC = {};
    showInGame(false);
    setOnlineText("...");
    RefreshButtons();
}

void CoolMultiplayerManager::JoinRoom(int roomID) {
    DeleteAllOnlinePlayers();
    showInGame(false);
    setOnlineText("...");
    // For room 4 the first argument is "4&" followed by the account data, and the second is "4".
    if (_server) _server->JoinRoom(std::to_string(roomID) + "&" + GetAuthData(), std::to_string(roomID));
}

void CoolMultiplayerManager::JoinRoomResult() {
    showInGame(true);
    // A repeated join result must not leave two routines running: both would raise selfTickCounter
    // and write into ticks_.
    reportingC.stop();
    reportingC = startRoutine(OnlineReporting());
    RefreshButtons();
}

void CoolMultiplayerManager::PlayerRespawned(int playerCarID) {
    if (!_server || !_server->IsConnected() || !ForceAutoconnect) return;
    saved::PlayerSkin.set(playerCarID);
    if (userProfile) userProfile->skinID = playerCarID;
    if (PlayerGameObject* self = PlayerGameObject::Instance.get()) {
        self->teleported = true;
        self->porfileChanged = true;
    }
    RegenerateUserProfile();
    const int scene = engine::SceneManager::activeSceneIndex();
    // A respawn in the same scene stays in its room; a new scene means a new room number and so a
    // new join.
    if (scene != lastScene) {
        lastScene = scene;
        JoinRoom(WorldManager::GetMPRoomID());
    }
}

std::string CoolMultiplayerManager::GetAuthData() const {
    return userProfile ? userProfile->GetAuthData() : UserProfile().GetAuthData();
}

void CoolMultiplayerManager::SetProfileParams(int skinID, int petID) {
    if (!userProfile) return;
    userProfile->skinID = skinID;
    userProfile->petID = petID;
}

void CoolMultiplayerManager::ShowExtraInfo() {
    // The flag outlives this call: UpdateFromServer reads it to set up players who appear later.
    DisplayExtraInfo = true;
    for (auto& p : roomPlayers)
        if (p) p->ShowExtraInfo();
}

void CoolMultiplayerManager::HideExtraInfo() {
    DisplayExtraInfo = false;
    for (auto& p : roomPlayers)
        if (p) p->HideExtraInfo();
}

bool CoolMultiplayerManager::GetFullRotationSync() {
    // The static getters can be called without a manager on the scene and then answer false.
    return Instance ? Instance->FullRotationSync : false;
}
bool CoolMultiplayerManager::GetRigidBodyVelocitySync() {
    return Instance ? Instance->RigidBodyVelocitySync : false;
}
bool CoolMultiplayerManager::UseRigidBodySync() {
    return Instance ? Instance->UseRigidbodySync : false;
}

void CoolMultiplayerManager::Setup(std::string_view payload) {
    NetConfig::Setup(payload);
}

// Action 3 with the data "x" becomes "3|x".
std::string CoolMultiplayerManager::CreateNewAction(int actionID, std::string_view actionData) {
    std::string s = std::to_string(actionID);
    s += '|';
    s += actionData;
    return s;
}

// Appends one tick: number, '|', transform, '&', then the actions joined by '*'. Tick 12 with
// emote 2 and a restore gives 12|T&E|2*R|, where T is the transform text and E and R are the
// action IDs. Without a player object the result is just 12|&.
void CoolMultiplayerManager::appendTick(std::string& out) {
    online::appendInt(out, selfTickCounter);
    out += '|';
    PlayerGameObject* self = PlayerGameObject::Instance.get();
    if (self) self->AppendTransformData(out);
    out += '&';
    if (!self) return;
    bool first = true;
    auto add = [&](int id, std::string_view data) {
        if (!first) out += '*';
        first = false;
        online::appendInt(out, id);
        out += '|';
        out += data;
    };
    if (EmoteManager::Instance)
        if (const int32_t emote = EmoteManager::Instance->GetPlayerEmote(); emote > 0)
            add(EMOTE_AID, std::to_string(emote));
    if (self->PlayerHealthChange()) add(HEALTCHANGE_AID, self->GetHealthString());
    if (self->PlayerRestored()) add(RESTORE_AID, "");
    if (self->Teleported()) add(TELEPORT_AID, "");
    if (self->ProfileChanged()) add(PROFILECHANGE_AID, UserProfile().GetProfile(' '));
}

std::string CoolMultiplayerManager::GenerateSingleTickData() {
    std::string s;
    appendTick(s);
    return s;
}

// Each pass of the loop records one tick, and every TransformTicks ticks the collected text goes
// out as one report. The tick counter is not reset on a new join, so the first report may be
// shorter: at 5 ticks per report and a counter of 7, it holds ticks 8, 9 and 10.
engine::Routine CoolMultiplayerManager::OnlineReporting() {
    ticks_.clear();
    std::string profile = userProfile ? userProfile->GetProfile('|') : std::string();
    for (;;) {
        // While there is no player object no tick is counted and nothing is sent; the online
        // display is hidden until one appears.
        if (!PlayerGameObject::Instance) {
            showInGame(false);
            setOnlineText("...");
            while (!PlayerGameObject::Instance) co_await engine::NextFrame{};
            showInGame(true);
        }
        ++selfTickCounter;
        appendTick(ticks_);
        ticks_ += '/';
        // With TransformTicks at 5, ticks 5, 10 and 15 send a report, and ticks 6 and 11 renew the
        // profile text for the next one.
        const int r = selfTickCounter % std::max(1, TransformTicks.get());
        if (r == 1 && userProfile) profile = userProfile->GetProfile('|');
        if (r == 0) {
            while (!ticks_.empty() && ticks_.back() == '/') ticks_.pop_back();
            if (RoomStateManager* rs = RoomStateManager::Instance.get(); rs && rs->RoomStateChanged())
                queueRoomChanges(rs->GetRoomChangeStr());
            // Read after the queueing above, so a change made since the last report already goes
            // out with this one.
            const std::string& changes = roomChangesText();
            report_.clear();
            // A report has three parts separated by '%': the profile, the ticks joined by '/', and
            // the room changes, which may be empty.
            report_ += profile;
            report_ += '%';
            report_ += ticks_;
            report_ += '%';
            report_ += changes;
            if (_server) _server->SetUserData(report_);
            ticks_.clear();
        }
        // A delay of 1 second with 5 ticks gives 0.2 s between ticks. When a frame takes more than
        // 0.4 s, the wait is cut to the next frame so that ticks do not fall further behind.
        const double interval = static_cast<double>(ReportingDelay) / std::max(1, TransformTicks.get());
        if (interval <= 0 || engine::Time::unscaledDeltaTime() > 2 * interval)
            co_await engine::NextFrame{};
        else
            co_await engine::WaitRealSeconds{interval};
    }
}

void CoolMultiplayerManager::UpdateFromServer(const std::string& payload) {
    // Room data answer reports; one that arrives after going offline would bring back players that no
    // later answer removes.
    if (!IsOnline()) {
        engine::Log::message("Room data ignored while offline");
        return;
    }
    online::parseRoomData(payload, answer_);
    if (answer_.hasState) {
        confirmRoomChanges(answer_.state);
        if (RoomStateManager::Instance) RoomStateManager::Instance->LoadRoomState(answer_.state);
    }
    ++updatesCounter;
    if (_debugT) _debugT->text = std::to_string(updatesCounter);
    // The room state above has already been applied by now; this answer clears the players only.
    if (answer_.firstRecordTooShort) {
        DeleteAllOnlinePlayers();
        engine::Log::message("No players");
        return;
    }
    // Empty references go first, because takeOld dereferences the entries without a check.
    std::erase_if(roomPlayers, [](const engine::Ref<MPPlayer>& p) { return !p || p->isDestroying(); });
    // From here on oldPlayers_ holds the players that no record has claimed yet, while roomPlayers
    // is rebuilt from the answer.
    oldPlayers_ = roomPlayers;
    setOnlineText(std::to_string(oldPlayers_.empty() ? answer_.recordsInAnswer : oldPlayers_.size() + 1));
    roomPlayers.clear();

    const std::string& own = userProfile ? userProfile->NickName : std::string();
    // Hands out the player with this nickname and removes it from the old list, so no object is
    // claimed twice and the closing loop does not delete it.
    auto takeOld = [&](std::string_view nick) -> MPPlayer* {
        for (auto it = oldPlayers_.begin(); it != oldPlayers_.end(); ++it)
            if ((*it)->Nickname == nick) {
                MPPlayer* p = it->get();
                oldPlayers_.erase(it);
                return p;
            }
        return nullptr;
    };
    // The player's own record comes back in every answer. It is known by the account's ID as well as
    // the nickname: an answer to a report sent before a rename carries the old name.
    const std::optional<int32_t> ownId = online::parseInt32(userID);
    for (const online::PlayerRecord& rec : answer_.records) {
        if (rec.nickname.empty() || rec.nickname == own) continue;
        if (ownId && rec.userID == *ownId) continue;
        if (!rec.valid) {
            // A record that cannot be read leaves its player where it was rather than removing it.
            engine::Log::error("Skipped the record of " + std::string(rec.nickname.substr(0, 40)) + ": " +
                               rec.error);
            // An unreadable record with no known player creates nothing.
            if (MPPlayer* p = takeOld(rec.nickname)) roomPlayers.emplace_back(p);
            continue;
        }
        if (MPPlayer* p = takeOld(rec.nickname)) {
            p->UpdatePlayer(rec);
            roomPlayers.emplace_back(p);
            continue;
        }
        engine::World& world = gameObject().world();
        engine::Transform* parent = playersParent ? &playersParent->transform() : nullptr;
        engine::GameObject* go =
            _playerPrefab ? world.instantiate(_playerPrefab, parent) : world.createObject("MPPlayer", parent);
        // The prefab may come without the component, and the bare object has none, so it is added
        // when needed.
        MPPlayer* p = go->getComponent<MPPlayer>();
        if (!p) p = go->addComponent<MPPlayer>();
        // Runs before the player is logged and listed, since its nickname is what later answers
        // are matched by.
        p->UpdatePlayer(rec);
        engine::Log::message("New online player:" + p->Nickname);
        roomPlayers.emplace_back(p);
        if (DisplayExtraInfo)
            p->ShowExtraInfo();
        else
            p->HideExtraInfo();
    }
    // Players still here had no record in the answer, so they have left the room.
    for (auto& p : oldPlayers_)
        if (p) p->DeletePlayer();
    oldPlayers_.clear();
}

void CoolMultiplayerManager::queueRoomChanges(std::string_view text) {
    // Text that cannot be parsed is rejected as a whole; none of its changes are queued.
    if (!online::parseRoomState(text, statePairs_, stateError_)) {
        engine::Log::error("Room changes not sent: " + stateError_);
        return;
    }
    // Names and values are copied into strings of their own, because the next parse reuses
    // statePairs_.
    for (const online::StatePair& p : statePairs_)
        unconfirmedChanges_.push_back({std::string(p.name), std::string(p.value), 0});
}

const std::string& CoolMultiplayerManager::roomChangesText() {
    // A change goes out with every report until a room state shows it: a report held back for a
    // lagging server, dropped as a duplicate or lost on the way would otherwise lose it for good.
    std::erase_if(unconfirmedChanges_, [](const RoomChange& c) {
        // The count rises once per report built, so a change goes out with kRoomChangeReports
        // reports and is dropped when the following one is put together.
        if (c.reportsCarried < kRoomChangeReports) return false;
        engine::Log::error("Room change " + c.name + "|" + c.value + " not confirmed by the server; dropped");
        return true;
    });
    changesText_.clear();
    for (RoomChange& c : unconfirmedChanges_) {
        if (!changesText_.empty()) changesText_ += '&';
        changesText_ += c.name;
        changesText_ += '|';
        changesText_ += c.value;
        ++c.reportsCarried;
    }
    return changesText_;
}

// With door|1, door|2 and lamp|1 queued, a state showing door|2 removes both door changes and
// keeps lamp|1. A state showing door|1 removes just that one, and door|2 goes on being sent. An
// unreadable state confirms nothing.
void CoolMultiplayerManager::confirmRoomChanges(std::string_view state) {
    if (unconfirmedChanges_.empty() || !online::parseRoomState(state, statePairs_, stateError_)) return;
    // The state shows a change: it and every earlier change of that parameter have been merged.
    for (size_t i = unconfirmedChanges_.size(); i-- > 0;) {
        const RoomChange& c = unconfirmedChanges_[i];
        const bool shown =
            std::any_of(statePairs_.begin(), statePairs_.end(),
                        [&](const online::StatePair& p) { return p.name == c.name && p.value == c.value; });
        if (!shown) continue;
        const std::string name = c.name;
        // Entries are marked with -1 rather than erased, which keeps the indices of both loops
        // valid. Real counts start at 0 and only rise, so the mark cannot be mistaken for one.
        for (size_t j = 0; j <= i; ++j)
            if (unconfirmedChanges_[j].name == name) unconfirmedChanges_[j].reportsCarried = -1;
    }
    std::erase_if(unconfirmedChanges_, [](const RoomChange& c) { return c.reportsCarried < 0; });
}

void CoolMultiplayerManager::DeleteAllOnlinePlayers() {
    // Players already being destroyed are skipped, so they are not deleted a second time.
    for (auto& p : roomPlayers)
        if (p && !p->isDestroying()) p->DeletePlayer();
    roomPlayers.clear();
}

void CoolMultiplayerManager::showInGame(bool on) {
    if (!_inGameContainer) return;
    // A UiContainer is shown and hidden through its own methods; a plain object is simply switched
    // on or off.
    if (auto* c = _inGameContainer->getComponent<engine::UiContainer>()) {
        if (on)
            c->show();
        else
            c->hide();
    } else {
        _inGameContainer->setActive(on);
    }
}

void CoolMultiplayerManager::setOnlineText(const std::string& text) {
    if (_onlineT) _onlineT->text = text;
}
