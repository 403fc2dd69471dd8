/*
 * Sends the game's requests to the server and routes the labelled answers to the log-in, room,
 * configuration and session code. NewRequest drops a request whose name is already in flight, Post
 * sends it and waits, and HandleAnswer dispatches on the label. Two side routines deal with
 * trouble: PostsFetcherC re-posts requests that have stalled, and BadPostsProcessingC repeats
 * failed Auth and JoinRoom requests until a usable answer settles them. PostsSent and BadPostsQue
 * are the state they share, both searched for duplicates by request name. Log-in supplies the
 * UserID that later requests carry.
 */
#include "game/online/ServerManager.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Hash.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/flow/SavedData.h"
#include "game/online/IOnlineSession.h"
#include "game/online/NetConfig.h"
#include "game/online/OnlineText.h"
#include "game/online/UserProfile.h"
#include "game/services/RemoteConfig.h"

using engine::Log;
using engine::LogLevel;
using online_text::printable;

engine::InstanceSlot<ServerManager> ServerManager::Instance;
engine::Static<bool> ServerManager::LoggedIn(false);
engine::Signal<int> ServerManager::PingUpdated;

namespace {

constexpr const char* kSetuper = "/setuper.php";
constexpr const char* kUsers = "/usercontroller.php";
constexpr const char* kRooms = "/roomcontroller.php";

// A room id the server accepts back: 1..32 of [A-Za-z0-9_.-].
bool validRoomId(std::string_view id) {
    if (id.empty() || id.size() > 32) return false;
    return std::all_of(id.begin(), id.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c == '-'; });
}

// A nickname that cannot break the profile text or a report: 1..32 bytes, no separators, no controls.
bool validNickname(std::string_view nick) {
    // The limit counts bytes, and bytes from 0x80 up pass, so a UTF-8 name may be held to fewer
    // than 32 characters.
    if (nick.empty() || nick.size() > 32) return false;
    return std::none_of(nick.begin(), nick.end(), [](unsigned char c) {
        return c < 0x20 || c == 0x7f ||
               std::string_view("|#/?!@& %^*").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

std::string fieldValue(const ServerManager::RequestProcessing& r, std::string_view field) {
    for (size_t i = 0; i < r.Fields.size() && i < r.Values.size(); ++i)
        if (r.Fields[i] == field) return r.Values[i];
    return {};
}

}  // namespace

// Name, the first value (such as "Auth"), is the key for spotting duplicates and retries. Members
// are initialised in declaration order, so Name has to stay declared ahead of Values, which moves
// from the vector that Name reads.
ServerManager::RequestProcessing::RequestProcessing(std::vector<std::string> fields,
                                                    std::vector<std::string> values, std::string path)
    : Name(values.empty() ? "NONE" : values.front()),
      RequestTime(engine::Time::unscaledTime()),
      Fields(std::move(fields)),
      Values(std::move(values)),
      Path(std::move(path)) {}

// A copy is a fresh, unsent request: it restarts the clock and leaves out the HTTP call and the
// routine handle. Copying RequestTime would make a re-post look stalled at the next sweep.
ServerManager::RequestProcessing::RequestProcessing(const RequestProcessing& other)
    : Name(other.Name),
      RequestTime(engine::Time::unscaledTime()),
      Fields(other.Fields),
      Values(other.Values),
      Path(other.Path) {}

std::string ServerManager::FixString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (std::string_view("|#/? !@&").find(c) == std::string_view::npos) out += c;
    return out;
}

void ServerManager::awake() {
    if (!Instance) Instance = this;
    if (_badReqLabel) _badReqLabel->setActive(false);
    client_ = std::make_unique<engine::HttpClient>();
}

void ServerManager::start() {
    RequestConfigSetup();
    AuthorizePlayer();
}

void ServerManager::onDestroy() {
    client_.reset();  // cancels whatever is in flight; this component's routines are already stopped
}

void ServerManager::Throttled(LogLevel level, std::string_view kind, std::string_view text) {
    throttle_.write(level, kind, text, engine::Time::unscaledTime());
}

IOnlineSession* ServerManager::Session() const {
    if (auto* s = gameObject().getComponent<IOnlineSession>()) return s;
    return engine::World::current().findObjectOfType<IOnlineSession>();
}

// ---- requests

void ServerManager::RequestConfigSetup() {
    NewRequest({"Request"}, {"Config"}, GameFolder + kSetuper);
}

// The login is taken from position 6 on, up to 16 characters, and then filtered. A 10-character
// identifier gives at most 4; with 6 or fewer the login is empty, and the size test keeps substr
// from throwing.
void ServerManager::AuthorizePlayer() {
    const std::string id = UserProfile::GetRandomIdentifier();
    // An identifier shorter than 22 characters gives a shorter login rather than failing.
    const std::string login =
        FixString(id.size() > 6 ? std::string_view(id).substr(6, 16) : std::string_view());
    const std::string pass = id.substr(0, 8);
    UserLogin = login;
    UserPass = pass;
    Auth(login, pass);
}

// UserPass is kept as given, and its hash is what travels, here and in the later requests that
// repeat the credentials.
void ServerManager::Auth(std::string_view login, std::string_view pass) {
    UserLogin = FixString(login);
    UserPass = std::string(pass);
    NewRequest({"Request", "Login", "Password"}, {"Auth", UserLogin, engine::hash128Hex(UserPass)},
               GameFolder + kUsers);
}

void ServerManager::GetRooms() {
    NewRequest({"Request"}, {"GetRooms"}, GameFolder + kRooms);
}

void ServerManager::GetRoomsOnline() {
    NewRequest({"Request"}, {"RoomsOnline"}, GameFolder + kRooms);
}

void ServerManager::GetRoomONLINEData(int roomID) {
    NewRequest({"Request", "RoomID"}, {"GetRoomDataONLINE", std::to_string(roomID)}, GameFolder + kRooms);
}

void ServerManager::JoinRoom(std::string_view /*payload: not sent*/, std::string_view roomName) {
    NewRequest(
        {"Request", "Login", "UserID", "Password", "RoomID"},
        {"JoinRoom", UserLogin, std::to_string(UserID), engine::hash128Hex(UserPass), std::string(roomName)},
        GameFolder + kRooms);
}

void ServerManager::LeaveRoom() {
    NewRequest({"Request", "Login", "UserID", "Password"},
               {"LeaveRoom", UserLogin, std::to_string(UserID), engine::hash128Hex(UserPass)},
               GameFolder + kRooms);
}

// Limits reports while no room data comes back. With _optimizeBadRequests on, the first two calls
// go out, calls 3 to 9 are held back, and call 10, the eighth over the limit, is let through as a
// probe; after that every eighth goes. A GetRoomDataONLINE answer resets both counters, while an
// accepted update alone does not.
void ServerManager::SetUserData(std::string_view newData) {
    if (_optimizeBadRequests) {
        if (pendingSyncs >= 2) {
            ++badRequestsPrevented;
            if (_badReqT) _badReqT->text = std::to_string(badRequestsPrevented);
            if (_badReqLabel) _badReqLabel->setActive(true);
            Throttled(LogLevel::Message, "held back",
                      "Request not sent - pendingSyncs:" + std::to_string(badRequestsPrevented));
            if (badRequestsPrevented % 8 != 0) return;
            Throttled(LogLevel::Message, "restore", "Trying to restore connection");
        }
        ++pendingSyncs;
    }
    NewRequest({"Request", "Login", "UserID", "Password", "RoomID", "ONLINEDATA"},
               {"UpdateUserONLINE", UserLogin, std::to_string(UserID), engine::hash128Hex(UserPass),
                currentRoom_, std::string(newData)},
               GameFolder + kRooms);
}

// Only the name is compared, not the values: while one UpdateUserONLINE is in flight, a newer one
// is dropped with its data and the caller is not told.
void ServerManager::NewRequest(std::vector<std::string> fields, std::vector<std::string> values,
                               std::string path) {
    auto request = std::make_shared<RequestProcessing>(std::move(fields), std::move(values), std::move(path));
    const bool inFlight = std::any_of(PostsSent.begin(), PostsSent.end(),
                                      [&](const Request& r) { return r->Name == request->Name; });
    if (inFlight) {
        Throttled(LogLevel::Message, "duplicate " + request->Name,
                  "Duplicate request prevented: " + request->Name);
        return;
    }
    request->PostProcessing = startRoutine(Post(request, request->Fields, request->Values, request->Path));
    if (!PostsFetcher.running()) PostsFetcher = startRoutine(PostsFetcherC());
}

// The parameters are taken by value because the routine outlives the call that starts it, and its
// frame must own the strings and share the request.
engine::Routine ServerManager::Post(Request request, std::vector<std::string> fields,
                                    std::vector<std::string> values, std::string path) {
    if (GameFolder == "NONE" || !client_) co_return;
    if (fields.size() != values.size() || values.empty()) {
        // A malformed request never leaves the device.
        Log::error("Values and fields count doesnt match");
        co_return;
    }
    engine::FormFields form;
    for (size_t i = 0; i < fields.size(); ++i) form.emplace_back(fields[i], values[i]);
    // The time limit is cut to whole seconds: a ReportingDelay of 0.7 gives 2.4, so 2. The added 1
    // keeps the limit at 1 or more for delays from zero up.
    const double timeout = std::floor(static_cast<double>(NetConfig::ReportingDelay) * 2 + 1);
    request->WebRequest = client_->post(ServerURL + path, std::move(form), timeout);
    PostsSent.push_back(request);
    // The wait uses its own handle, since the stall sweep clears request->WebRequest while this
    // routine is suspended.
    engine::HttpCall call = request->WebRequest;
    engine::HttpResponse r = co_await call;
    if (r.outcome == engine::HttpOutcome::Cancelled) co_return;  // released by the stall sweep

    PingUpdated.emit(r.roundTripMs);
    const auto it = std::find(PostsSent.begin(), PostsSent.end(), request);
    if (it == PostsSent.end()) co_return;  // replaced by a re-post: the answer is ignored
    // Removed before the answer is handled, so that a handler can issue a request of the same name
    // without it being taken for a duplicate.
    PostsSent.erase(it);

    if (!r.ok()) {
        lastRequestSuccessfull = false;
        const std::string outcome = engine::httpOutcomeName(r.outcome);
        std::string line = r.body.empty() ? request->Name + " result:" + outcome + "  error:" + r.error
                                          : request->Name + " Download handler:" + printable(r.body) +
                                                "\n result:" + outcome + "  error:" + r.error;
        Throttled(LogLevel::Error, request->Name + " " + outcome, line);
        request->WebRequest = {};
        // Auth and JoinRoom are queued for repetition; a failure of another kind of request ends
        // here, and its sender has to ask again.
        if (request->Name == "Auth" || request->Name == "JoinRoom") ResendRequest(request);
        co_return;
    }
    // This records that the exchange worked, not that the answer was accepted: a refusal starting
    // with '!' counts as success too.
    lastRequestSuccessfull = true;
    request->WebRequest = {};
    HandleAnswer(*request, r.body);
}

// Started by the first NewRequest and then left running. Each pass drops records without a live
// call and re-posts those older than four reporting delays. As passes are at least 5 s apart, a
// stalled request can wait that much longer than the threshold.
engine::Routine ServerManager::PostsFetcherC() {
    for (;;) {
        co_await engine::NextFrame{};
        co_await engine::WaitRealSeconds{5};
        const double now = engine::Time::unscaledTime();
        // The loop erases from PostsSent and starts posts that add to it, so it walks a copy.
        const std::vector<Request> snapshot = PostsSent;
        for (const Request& rec : snapshot) {
            if (!rec->WebRequest.valid()) {
                std::erase(PostsSent, rec);
                continue;
            }
            const double elapsed = now - rec->RequestTime;
            if (elapsed > 1)
                Throttled(LogLevel::Message, "waiting " + rec->Name,
                          "Request:" + rec->Name +
                              " wating for:" + std::to_string(static_cast<long long>(elapsed * 1000)) + "ms");
            if (elapsed > static_cast<double>(NetConfig::ReportingDelay) * 4) {
                // The copy is posted directly, not through NewRequest, so the duplicate test is
                // not involved. The old call is cancelled, its routine stopped and its record
                // erased first, so the old and new posts do not both stay live.
                auto copy = std::make_shared<RequestProcessing>(*rec);
                rec->WebRequest.cancel();
                rec->WebRequest = {};
                rec->PostProcessing.stop();
                std::erase(PostsSent, rec);
                copy->PostProcessing = startRoutine(Post(copy, copy->Fields, copy->Values, copy->Path));
                Throttled(LogLevel::Message, "retry " + rec->Name, "Retrying:" + rec->Name);
            }
        }
    }
}

void ServerManager::ResendRequest(const Request& request) {
    const bool queued = std::any_of(BadPostsQue.begin(), BadPostsQue.end(),
                                    [&](const Request& r) { return r->Name == request->Name; });
    if (queued) return;
    BadPostsQue.push_back(request);
    if (!BadPostsProcessing.running()) BadPostsProcessing = startRoutine(BadPostsProcessingC());
}

// Sending an entry does not remove it: it stays queued, and is tried again in later rounds, until
// Settled removes its name. An empty queue ends the routine, and the next ResendRequest starts a
// new one.
engine::Routine ServerManager::BadPostsProcessingC() {
    for (;;) {
        co_await engine::WaitRealSeconds{static_cast<double>(NetConfig::ReportingDelay) * 2};
        if (BadPostsQue.empty()) {
            BadPostsProcessing = {};
            co_return;
        }
        if (!lastRequestSuccessfull) {
            // After a failure just the first entry goes out, as a probe of the connection.
            const Request first = BadPostsQue.front();
            Throttled(LogLevel::Message, "resend one",
                      "lastRequestSuccessfull:False resending: " + first->Name);
            NewRequest(first->Fields, first->Values, first->Path);
        } else {
            Throttled(LogLevel::Message, "resend all", "lastRequestSuccessfull:True resending all");
            const std::vector<Request> entries = BadPostsQue;
            for (const Request& e : entries) {
                co_await engine::WaitRealSeconds{0.4};
                NewRequest(e->Fields, e->Values, e->Path);
            }
        }
    }
}

void ServerManager::Settled(std::string_view name) {
    std::erase_if(BadPostsQue, [&](const Request& r) { return r->Name == name; });
}

// The exchange succeeded here but the content was no good, so Post has not queued a retry. The
// handler has a const reference, hence a copy goes into the queue.
void ServerManager::Unusable(const RequestProcessing& request) {
    if (request.Name == "Auth" || request.Name == "JoinRoom")
        ResendRequest(std::make_shared<RequestProcessing>(request));
}

// ---- answers

void ServerManager::HandleAnswer(const RequestProcessing& request, std::string_view body) {
    if (body.empty()) {
        Throttled(LogLevel::Error, "empty " + request.Name, request.Name + " Empty answer from server");
        return;
    }
    if (body.front() == '!') {
        Throttled(LogLevel::Error, "refused " + request.Name, "Error: " + printable(body.substr(1)));
        return;
    }
    // An answer reads "Label?payload", as in "JoinRoom?lobby@rest". The label picks the handler,
    // not the name of the request, and text after a second '?' is ignored.
    const auto pieces = online_text::split(body, '?');
    if (pieces.size() < 2) {
        Throttled(LogLevel::Error, "unlabelled " + request.Name,
                  "Error not enought data in answer: " + printable(body));
        return;
    }
    const std::string_view label = pieces[0];
    const std::string answer(pieces[1]);

    if (label == "Auth") {
        AuthAnswer(answer, &request);
    } else if (label == "UpdateUser" || label == "UpdateUserONLINE") {
        // accepted; nothing to do
    } else if (label == "DebugInfo") {
        Log::message("DEBUG INFO:" + printable(answer));
    } else if (label == "JoinRoom") {
        JoinRoomAnswer(answer, request);
    } else if (label == "GetRoomDataONLINE") {
        if (answer.find('^') == std::string::npos) {
            Throttled(LogLevel::Error, "bad room data",
                      "Room data without a room state: " + printable(answer));
            return;
        }
        if (_badReqLabel) _badReqLabel->setActive(false);
        // Room data shows that the link works again, so SetUserData may send freely for its next
        // two calls.
        pendingSyncs = 0;
        badRequestsPrevented = 0;
        if (IOnlineSession* s = Session()) s->UpdateFromServer(answer);
    } else if (label == "Config") {
        NetConfig::Setup(answer);
    } else if (label == "RemoteConfig") {
        RemoteConfig::Apply(answer);
    } else if (label == "RoomsOnline") {
        // One bad entry rejects the whole list. An empty entry is allowed, so "a/3&b/0&" with its
        // closing '&' passes.
        for (std::string_view entry : online_text::split(answer, '&'))
            if (!entry.empty() && entry.find('/') == std::string_view::npos) {
                Throttled(LogLevel::Error, "bad room list",
                          "Room list entry without '/': " + printable(answer));
                return;
            }
        if (auto* rooms = engine::World::current().findObjectOfType<IRoomsOnlineReceiver>())
            rooms->RoomsOnlineRecieved(answer);
        else
            Log::message("No RoomsOnline.Instance");
    } else {
        Log::message("Unsopported request:" + printable(label) + " with asnwer:" + printable(answer));
    }
}

void ServerManager::JoinRoomAnswer(std::string_view answer, const RequestProcessing& request) {
    const std::string_view room = answer.substr(0, answer.find('@'));
    if (!room.empty() && room.front() == '!') {
        currentRoom_ = std::string(room);
        Log::message("Join room was not sucesfull:" + printable(currentRoom_));
        // A refused join keeps the room that was asked for, and still settles the request and
        // reports to the session. Later updates send this id as RoomID.
        currentRoom_ = fieldValue(request, "RoomID");
        Log::message("(Join room) CurrentRoom set(fixed) to:" + currentRoom_);
    } else if (!validRoomId(room)) {
        Throttled(LogLevel::Error, "bad join", "Join answer without a usable room id: " + printable(answer));
        Unusable(request);
        return;
    } else {
        currentRoom_ = std::string(room);
    }
    Settled("JoinRoom");
    Log::message("JoinRoom:" + currentRoom_ + " result:" + printable(answer));
    if (IOnlineSession* s = Session()) s->JoinRoomResult();
}

// Reads five pieces split at '|': user id, one that is not looked at, nickname, skin and pet. For
// "7|x|Ann|0|-1" the user id becomes 7 and the nickname Ann, while a saved skin and pet stay as
// they are.
void ServerManager::AuthAnswer(std::string_view answer, const RequestProcessing* request) {
    isConnected_ = true;
    const auto pieces = online_text::split(answer, '|');
    auto unusable = [&](const std::string& why) {
        Throttled(LogLevel::Error, "bad log-in", why + printable(answer));
        if (request) Unusable(*request);
    };
    if (pieces.size() < 5) return unusable("Datas too short: ");
    // Check every piece first, so a bad answer changes nothing.
    const auto id = online_text::parseInt32(pieces[0]);
    if (!id || *id <= 0) return unusable("Log-in answer with a bad user id: ");
    if (!pieces[2].empty() && !validNickname(pieces[2]))
        return unusable("Log-in answer with a bad nickname: ");
    const auto skin = online_text::parseInt32(pieces[3]);
    if (!skin) return unusable("Log-in answer with a bad skin: ");
    const auto pet = online_text::parseInt32(pieces[4]);
    if (!pet) return unusable("Log-in answer with a bad pet: ");

    UserID = *id;
    saved::UserID.set(UserID);
    // A new account has no nickname yet: the one made on this device stays.
    Nickname = pieces[2].empty() ? saved::MyNick.get() : std::string(pieces[2]);
    saved::MyNick.set(Nickname);
    IOnlineSession* session = Session();
    if (session) session->RegenerateUserProfile();
    // Skin 0 and a negative pet do not replace a saved choice; pet 0 does. With nothing saved,
    // whatever came is stored.
    if (*skin > 0 || !saved::PlayerSkin.present()) saved::PlayerSkin.set(*skin);
    if (*pet >= 0 || !saved::PlayerPet.present()) saved::PlayerPet.set(*pet);
    // Set before ConnectedResult, so the session's callback finds the log-in done and no Auth
    // retry queued.
    LoggedIn = true;
    Settled("Auth");
    if (session) session->ConnectedResult(UserID);
}
