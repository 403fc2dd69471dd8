#include "scenes/Online.h"

#include "engine/base/Log.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/flow/PauseUI.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/LocalServerHost.h"
#include "game/online/MPButton.h"
#include "game/online/MPPlayer.h"
#include "game/online/RoomStateManager.h"
#include "game/online/RoomsOnline.h"
#include "game/online/ServerManager.h"
#include "scenes/SceneKit.h"

namespace scenes {

using engine::GameObject;

namespace {

void addBox(GameObject* parent, const char* name, engine::Vec3 size, engine::Vec3 at,
            const std::shared_ptr<engine::Material>& material) {
    auto* go = GameObject::create(name, &parent->transform());
    go->transform().setLocalPosition(at);
    auto* mr = go->addComponent<engine::MeshRenderer>();
    mr->mesh = std::make_shared<engine::Mesh>(engine::MeshGen::box(size));
    mr->sharedMaterials = {material};
}

// Another player until the remote cars arrive: a car-sized body and cabin in a colour no city car
// wears, standing where the player's newest sample puts it. No collider: it is a picture of where the
// other player is, not something to crash into.
engine::Prefab remotePlayerTemplate() {
    return {"MPPlayer", [](GameObject& go) {
                static const auto body = [] {
                    auto m = std::make_shared<engine::Material>("Remote player", engine::ShaderKind::Lit);
                    m->setColor({0.1f, 0.85f, 0.9f});
                    m->setEmission({0.02f, 0.2f, 0.22f});
                    return m;
                }();
                addBox(&go, "Body", {1.8f, 0.7f, 4.4f}, {0, 0.65f, 0}, body);
                addBox(&go, "Cabin", {1.5f, 0.55f, 2.2f}, {0, 1.25f, -0.2f}, body);
                go.addComponent<MPPlayer>();
            }};
}

engine::Text* leftLabel(GameObject* parent, const char* name, const char* text, engine::Vec2 anchor,
                        engine::Vec2 size, engine::Vec2 offset, float fontSize) {
    engine::Text* t = addLabel(parent, name, text, anchor, size, offset, fontSize);
    t->alignment = engine::TextAnchor::Left;
    return t;
}

}  // namespace

CoolMultiplayerManager* addOnline(PauseUI* hub) {
    if (!ServerChoice::NetworkAllowed) {
        engine::Log::message("Online play is off for this run");
        return nullptr;
    }
    const ServerChoice choice = ServerChoice::choose();
    auto* online = GameObject::create("Online");
    auto* server = online->addComponent<ServerManager>();
    server->ServerURL = choice.url;
    server->GameFolder = choice.gameFolder;
    auto* session = online->addComponent<CoolMultiplayerManager>();
    session->_playerPrefab = remotePlayerTemplate();
    // The city's shared parameters come with the features that use them.
    online->addComponent<RoomStateManager>();
    online->addComponent<RoomsOnline>();

    if (!hub || !hub->inGameCont) return session;
    GameObject* hud = &hub->inGameCont->gameObject();
    GameObject* panel =
        addPanel(hud, "OnlinePanel", {0, 0}, {300, 64}, {160, 42}, {0.05f, 0.07f, 0.1f, 0.6f});
    engine::Button* button = addButton(panel, "OnlineButton", "Online", {0, 0.5f}, {96, 48}, {56, 0}, [] {});
    auto* mp = button->gameObject().addComponent<MPButton>();
    button->onClick.removeAllListeners();
    button->onClick.addListener([mp] { mp->OnClick_OpenMPTab(); });
    GameObject* light = addPanel(&button->gameObject(), "Light", {1, 0}, {14, 14}, {-10, 10}, {1, 0, 0, 1});
    mp->inicatorImg = light->getComponent<engine::Image>();

    session->_nickT = leftLabel(panel, "Nickname", "", {0, 0}, {180, 26}, {206, 18}, 18);
    leftLabel(panel, "PlayersCaption", "Players", {0, 1}, {70, 26}, {151, -16}, 16);
    session->_onlineT = leftLabel(panel, "Players", "...", {0, 1}, {60, 26}, {216, -16}, 16);
    auto* inRoom = GameObject::create("InRoom", &panel->transform());
    inRoom->addComponent<engine::UiRect>()->place({1, 1}, {60, 26}, {-32, -16});
    session->_roomT = leftLabel(inRoom, "Room", "in room", {0.5f, 0.5f}, {60, 26}, {0, 0}, 14);
    session->_inGameContainer = inRoom;

    // Shown by the request layer while reports are held back for a lagging server.
    GameObject* held = addPanel(hud, "HeldBack", {0, 0}, {300, 30}, {160, 92}, {0.4f, 0.1f, 0.05f, 0.6f});
    leftLabel(held, "Caption", "Server slow, reports held:", {0, 0.5f}, {220, 26}, {118, 0}, 15);
    server->_badReqT = leftLabel(held, "Count", "0", {1, 0.5f}, {60, 26}, {-34, 0}, 15);
    server->_badReqLabel = held;
    return session;
}

}  // namespace scenes
