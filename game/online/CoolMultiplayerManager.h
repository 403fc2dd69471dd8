#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/Statics.h"
#include "engine/ui/Event.h"
#include "game/online/IOnlineSession.h"
#include "game/online/NetConfig.h"
#include "game/online/OnlineTexts.h"
#include "game/online/UserProfile.h"

namespace engine {
class GameObject;
class Text;
class Transform;
}  // namespace engine

class IServer;
class MPPlayer;

// The online session of a scene: joins the scene's room once logged in, samples the local player
// several times per report period (in real time), sends the samples with the profile and the room
// changes as one report, and turns every room-data answer into remote players matched by nickname.
// Lives on the same object as the request layer, which it reaches only through IServer.
class CoolMultiplayerManager : public engine::Component, public IOnlineSession {
public:
    // Network configuration, set from the server's "Config" answer (clamped; see Setup). The values
    // live with the request layer's reader of that answer; these are the session's names for them.
    static inline engine::Static<float>& ReportingDelay = NetConfig::ReportingDelay;    // seconds per report
    static inline engine::Static<int32_t>& TransformTicks = NetConfig::TransformTicks;  // ticks per report
    static inline engine::Static<int32_t>& BufferingMult = NetConfig::BufferingMult;  // reports a car may lag
    static engine::Static<bool> DisplayExtraInfo;

    static engine::InstanceSlot<CoolMultiplayerManager> Instance;  // the first one created
    static engine::Static<engine::Event<std::string>> OnIDLoaded;  // the user ID, after log-in

    static constexpr int TELEPORT_AID = 1;
    static constexpr int EMOTE_AID = 2;
    static constexpr int ROOMSTATECHANGE_AID = 3;  // reserved: room changes travel in the report
    static constexpr int HEALTCHANGE_AID = 4;
    static constexpr int RESTORE_AID = 5;
    static constexpr int PROFILECHANGE_AID = 6;

    struct WorldManager {
        // The active scene's build index plus 1: each scene has its own room.
        static int GetMPRoomID();
    };

    IServer* _server = nullptr;
    bool ForceAutoconnect = true;
    bool FullRotationSync = false;
    bool UseRigidbodySync = false;
    bool RigidBodyVelocitySync = false;
    engine::Ref<engine::GameObject> _inGameContainer;
    engine::Ref<engine::Text> _nickT;
    engine::Ref<engine::Text> _roomT;
    engine::Ref<engine::Text> _onlineT;
    engine::Ref<engine::Text> _debugT;
    engine::Prefab _playerPrefab;
    engine::Ref<engine::GameObject> playersParent;  // "PlayerMP": every remote player is its child
    std::unique_ptr<UserProfile> userProfile;
    std::string userID;
    int updatesCounter = 0;
    engine::RoutineHandle reportingC;
    int selfTickCounter = 0;
    std::vector<engine::Ref<MPPlayer>> roomPlayers;
    int lastScene = 0;

    // Bound to the online button.
    void PlayOnline();
    void PlayOffline();
    bool IsOnline() const { return reportingC.running(); }
    void JoinRoom(int roomID);

    // Answers handed over by the request layer.
    void ConnectedResult(int32_t userId) override;
    void JoinRoomResult() override;
    void UpdateFromServer(const std::string& payload) override;
    void RegenerateUserProfile() override;
    static void Setup(std::string_view payload);

    void PlayerRespawned(int playerCarID);
    std::string GetAuthData() const;
    void SetProfileParams(int skinID, int petID);
    void ShowExtraInfo();
    void HideExtraInfo();
    static bool GetFullRotationSync();
    static bool GetRigidBodyVelocitySync();
    static bool UseRigidBodySync();

    // One tick of the local player, and one action in its wire form.
    std::string GenerateSingleTickData();
    static std::string CreateNewAction(int actionID, std::string_view actionData);

    // Whether a server has answered and the last request reached it (the online light).
    bool ServerReachable() const;
    // Refreshes every online button of the scene.
    void RefreshButtons();
    void DeleteAllOnlinePlayers();

    void awake() override;
    void start() override;
    void update() override;

private:
    engine::Routine OnlineReporting();
    void appendTick(std::string& out);
    void showInGame(bool on);
    void setOnlineText(const std::string& text);

    // Room changes sent but not yet seen in a room state; each goes out at most this many times.
    struct RoomChange {
        std::string name, value;
        int reportsCarried = 0;
    };
    static constexpr int kRoomChangeReports = 4;
    void queueRoomChanges(std::string_view text);
    const std::string& roomChangesText();
    void confirmRoomChanges(std::string_view state);
    std::vector<RoomChange> unconfirmedChanges_;
    std::vector<online::StatePair> statePairs_;
    std::string stateError_;
    std::string changesText_;

    online::RoomDataAnswer answer_;  // reused between answers
    std::vector<engine::Ref<MPPlayer>> oldPlayers_;
    std::string ticks_;
    std::string report_;
    bool lastReachable_ = false;
};
