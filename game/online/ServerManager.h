#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Signal.h"
#include "engine/net/HttpClient.h"
#include "game/online/IServer.h"
#include "game/online/LogThrottle.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine
class IOnlineSession;

// The scene's link to the game server. Builds each request as an ordered form, posts it, keeps one
// request of each kind in flight, re-posts stalled requests, resends failed log-ins and room joins,
// holds reports back while the server lags and hands each answer, by its label, to the part of the game
// that handles it. Every answer is untrusted: a malformed one is logged and changes nothing.
// On start it asks for the network configuration and logs the player in. Main thread only.
class ServerManager : public engine::Component, public IServer {
public:
    // One request. Two requests are the same request when their `Name`s are equal.
    struct RequestProcessing {
        std::string Name;  // the first value (the request kind); "NONE" without values
        engine::RoutineHandle PostProcessing;
        double RequestTime = 0;  // real seconds when the record was made
        std::vector<std::string> Fields;
        std::vector<std::string> Values;
        std::string Path;             // game folder + endpoint, appended to ServerURL
        engine::HttpCall WebRequest;  // empty until posted

        RequestProcessing(std::vector<std::string> fields, std::vector<std::string> values, std::string path);
        // A fresh record for the same request: new RequestTime, no routine, no web request.
        RequestProcessing(const RequestProcessing& other);
        RequestProcessing& operator=(const RequestProcessing&) = delete;
    };
    using Request = std::shared_ptr<RequestProcessing>;

    static engine::InstanceSlot<ServerManager> Instance;  // the first one created
    static engine::Static<bool> LoggedIn;
    // Every completed request's round-trip time in whole milliseconds.
    static engine::Signal<int> PingUpdated;

    std::string ServerURL = "http://127.0.0.1:8080/";  // scene-set; ends in a slash
    std::string GameFolder = "NONE";                   // scene-set; "NONE" sends nothing
    engine::Ref<engine::Text> _badReqT;
    engine::Ref<engine::GameObject> _badReqLabel;

    int32_t UserID = 0;
    std::string UserLogin;
    std::string UserPass;  // memory only; only its hash is sent, never logged
    std::string Nickname;

    engine::RoutineHandle PostsFetcher;
    engine::RoutineHandle BadPostsProcessing;
    bool lastRequestSuccessfull = false;
    std::vector<Request> BadPostsQue;
    std::vector<Request> PostsSent;

    bool _optimizeBadRequests = true;
    int32_t pendingSyncs = 0;
    int32_t badRequestsPrevented = 0;

    // IServer
    bool IsConnected() const override { return isConnected_; }
    void JoinRoom(std::string_view payload, std::string_view roomName) override;
    void LeaveRoom() override;
    void SetUserData(std::string_view newData) override;
    const std::string& CurrentRoom() const override { return currentRoom_; }

    void RequestConfigSetup();
    void Auth(std::string_view login, std::string_view pass);
    void GetRooms();
    void GetRoomsOnline();
    void GetRoomONLINEData(int roomID);
    void CustomRequest() { GetRooms(); }  // bound to a tools button
    void AuthorizePlayer();

    void NewRequest(std::vector<std::string> fields, std::vector<std::string> values, std::string path);
    engine::Routine Post(Request request, std::vector<std::string> fields, std::vector<std::string> values,
                         std::string path);
    void ResendRequest(const Request& request);
    void AuthAnswer(std::string_view answer, const RequestProcessing* request = nullptr);
    // Handles one answer body by its label, as if it had answered `request`.
    void HandleAnswer(const RequestProcessing& request, std::string_view body);

    // Removes every '|', '#', '/', '?', ' ', '!', '@' and '&'.
    static std::string FixString(std::string_view text);

    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    engine::Routine PostsFetcherC();
    engine::Routine BadPostsProcessingC();
    void JoinRoomAnswer(std::string_view answer, const RequestProcessing& request);
    // A well-formed answer settles the request: it leaves the resend queue.
    void Settled(std::string_view name);
    // A malformed answer to a log-in or room join counts as a failure of that request.
    void Unusable(const RequestProcessing& request);
    IOnlineSession* Session() const;
    void Throttled(engine::LogLevel level, std::string_view kind, std::string_view text);

    bool isConnected_ = false;
    std::string currentRoom_;
    std::unique_ptr<engine::HttpClient> client_;
    LogThrottle throttle_;
};
