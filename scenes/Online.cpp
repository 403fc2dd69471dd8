/*
 * Assembles online play for a driving scene: one "Online" object with the request layer, the
 * session and the room components, then the widgets on the hub's in-game HUD. addOnline is the
 * entry point; it connects the two halves by storing labels and panels in fields of the session
 * and the server. It gives back null when networking is off, and only the session when there is no
 * HUD to build on. The remote player is passed to the session as a prefab, a recipe that fits out
 * an object with its cars, pets and name tag when it runs.
 */
#include "scenes/Online.h"

#include "engine/base/Log.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/flow/PauseUI.h"
#include "game/localization/DoNotTranslate.h"
#include "game/online/BillboardTemplates.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/CustomBillbord.h"
#include "game/online/EmoteBtn.h"
#include "game/online/EmoteManager.h"
#include "game/online/HealthManager.h"
#include "game/online/LocalServerHost.h"
#include "game/online/MPButton.h"
#include "game/online/MPPlayer.h"
#include "game/online/PlayerGameObject.h"
#include "game/online/RemoteConfigManager.h"
#include "game/online/RoomStateManager.h"
#include "game/online/RoomsOnline.h"
#include "game/online/ServerManager.h"
#include "game/settings/EscapePanel.h"
#include "scenes/CarCatalog.h"
#include "scenes/SceneKit.h"

namespace scenes {

using engine::GameObject;

namespace {

// The position is local to the parent. Each call makes its own mesh, while the material comes from
// the caller and can be shared by several boxes.
void addBox(GameObject* parent, const char* name, engine::Vec3 size, engine::Vec3 at,
            const std::shared_ptr<engine::Material>& material) {
    auto* go = GameObject::create(name, &parent->transform());
    go->transform().setLocalPosition(at);
    auto* mr = go->addComponent<engine::MeshRenderer>();
    mr->mesh = std::make_shared<engine::Mesh>(engine::MeshGen::box(size));
    mr->sharedMaterials = {material};
}

// A small creature that rides on a remote player's roof: body, head and ears in its own colour.
engine::Prefab petTemplate(int id, engine::Color color) {
    // The colour is captured by value because the recipe runs after this function has returned.
    // The material is made inside the recipe, so the four boxes of one pet share it but two pets
    // do not.
    return {"Pet" + std::to_string(id), [color](GameObject& go) {
                auto m = std::make_shared<engine::Material>("Pet", engine::ShaderKind::Lit);
                m->setColor(color);
                // The body is 0.26 tall and centred at 0.13, so it stands on the object's origin.
                // The head spans 0.22 to 0.46 and the ears 0.44 to 0.56, each sinking a little
                // into the part below so that no gap shows.
                addBox(&go, "Body", {0.34f, 0.26f, 0.46f}, {0, 0.13f, 0}, m);
                addBox(&go, "Head", {0.26f, 0.24f, 0.24f}, {0, 0.34f, 0.22f}, m);
                addBox(&go, "EarL", {0.06f, 0.12f, 0.05f}, {-0.08f, 0.5f, 0.22f}, m);
                addBox(&go, "EarR", {0.06f, 0.12f, 0.05f}, {0.08f, 0.5f, 0.22f}, m);
            }};
}

// Built on the first call and kept for the rest of the run. Each pet's place in the list equals
// the number in its name.
const std::vector<engine::Prefab>& petTemplates() {
    static const std::vector<engine::Prefab> pets{
        petTemplate(0, {0.95f, 0.6f, 0.2f}), petTemplate(1, {0.3f, 0.3f, 0.32f}),
        petTemplate(2, {0.95f, 0.95f, 0.92f}), petTemplate(3, {0.55f, 0.35f, 0.2f})};
    return pets;
}

}  // namespace

engine::Prefab remotePlayerTemplate() {
    return {"MPPlayer", [](GameObject& go) {
                auto* pgo = go.addComponent<PlayerGameObject>();
                pgo->IsPlayerSelf = false;
                auto* mp = go.addComponent<MPPlayer>();
                mp->playerGameObject = pgo;
                mp->carModels = carModelPrefabs();
                mp->petModels = petTemplates();
                // The tag is a child of the player's object, so it follows the car at 2.5 above
                // its origin. The player component keeps both the billboard and the text inside
                // it.
                GameObject* tag = go.world().instantiate(online::nameTagTemplate(), &go.transform());
                tag->transform().setLocalPosition({0, 2.5f, 0});
                mp->_nameBillbord = tag->getComponent<CustomBillbord>();
                mp->_nickNameT = tag->getComponentInChildren<engine::Text>(true);
            }};
}

namespace {

// The emote picker in the HUD: a button under the top-right buttons opens a panel of emotes (T too).
void addEmotePicker(GameObject* hud) {
    auto* managerGo = GameObject::create("Emotes", &hud->transform());
    managerGo->addComponent<engine::UiRect>();
    auto* manager = managerGo->addComponent<EmoteManager>();
    manager->_emotePresets = online::emotePresets();
    engine::Button* show =
        translate(addButton(hud, "ShowEmotes", "", {1, 0}, {110, 44}, {-75, 362}, [] {}), "online.emotes");
    auto* showBtn = show->gameObject().addComponent<ShowEmotesBtn>();
    // The listener needs the component, which can only be added once the button exists. The button
    // is therefore made with an empty callback, which is dropped here before the real one goes in.
    show->onClick.removeAllListeners();
    show->onClick.addListener([showBtn] { showBtn->OnClick_ShowEmotes(); });

    const auto& looks = online::emoteLooks();
    const int count = static_cast<int>(looks.size()) - 1;  // ID 0 means no emote
    const int perRow = 4;
    // Rounds up, so a part-filled last row still counts: 9 emotes give (9 + 3) / 4 = 3 rows.
    const int rows = (count + perRow - 1) / perRow;
    // Wide enough for the longest greeting ("Привет!", "すごい！") at the size of the shortest.
    const float w = 112, h = 52, gap = 8;
    // Four columns give a width of 4 * 120 + 8 = 488, and two rows a height of 2 * 60 + 8 + 40 =
    // 168. The extra 40 is the strip for the close button, which takes up 6 to 38 above the bottom
    // edge. Half the size goes into the panel's offset below, so its right and top edges stay put
    // however many rows there are.
    const engine::Vec2 size{perRow * (w + gap) + gap, rows * (h + gap) + gap + 40};
    // Opens left of the mini-map, clear of the top row of buttons.
    GameObject* panel = addPanel(hud, "EmotePanel", {1, 0}, size, {-260 - size.x / 2, 110 + size.y / 2},
                                 {0.05f, 0.07f, 0.1f, 0.75f});
    for (int id = 1; id <= count; ++id) {
        const int i = id - 1;
        // Offsets count from the panel's centre, hence the half size taken off. With two rows,
        // emote 6 has i = 5, column 1 and row 1, which gives x = 8 + 120 + 56 - 244 = -60 and y =
        // 8 + 60 + 26 - 84 = 10.
        const engine::Vec2 at{gap + (i % perRow) * (w + gap) + w / 2 - size.x / 2,
                              gap + (i / perRow) * (h + gap) + h / 2 - size.y / 2};
        engine::Button* b =
            translate(addButton(panel, "Emote" + std::to_string(id), "", {0.5f, 0.5f}, {w, h}, at, [] {}),
                      looks[static_cast<size_t>(id)].key);
        b->color = looks[static_cast<size_t>(id)].color;
        auto* eb = b->gameObject().addComponent<EmoteBtn>();
        eb->emoteID = id;
        eb->_image = b->gameObject().getComponent<engine::Image>();
        b->onClick.removeAllListeners();
        b->onClick.addListener([eb] { eb->OnClick_SelectEmote(); });
    }
    translate(addButton(panel, "CloseEmotes", "", {0.5f, 1}, {120, 32}, {0, -22},
                        [manager] { manager->CloseScreen(); }),
              "online.close");
    manager->_emoteContainer = panel;
    // Refers to the close button by its object name, so renaming that button means changing this
    // string too.
    EscapePanel::on(panel, "CloseEmotes");
    panel->setActive(false);
}

}  // namespace

namespace {
// Only the text is left-aligned; the offset still places the middle of the box. The nickname's
// box, 134 wide at x = 231, starts its text at 164, past the online button's right edge at 138.
engine::Text* leftLabel(GameObject* parent, const char* name, const char* text, engine::Vec2 anchor,
                        engine::Vec2 size, engine::Vec2 offset, float fontSize) {
    engine::Text* t = addLabel(parent, name, text, anchor, size, offset, fontSize);
    t->alignment = engine::TextAnchor::Left;
    return t;
}

}  // namespace

CoolMultiplayerManager* addOnline(PauseUI* hub, OnlineFlags flags) {
    // Checked before anything is created, so a run without networking gets no online objects or
    // widgets. Callers must be ready for the null.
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
    session->FullRotationSync = flags.fullRotationSync;
    session->UseRigidbodySync = flags.rigidBodySync;
    session->RigidBodyVelocitySync = flags.velocitySync;
    online->addComponent<HealthManager>()->HealthBarPrefab = online::healthBarTemplate();
    // The city's shared parameters come with the features that use them.
    online->addComponent<RoomStateManager>();
    online->addComponent<RoomsOnline>();
    online->addComponent<RemoteConfigManager>();

    // The session and its components do not depend on the HUD. Leaving here means that none of the
    // label and panel fields assigned below are filled in by this function.
    if (!hub || !hub->inGameCont) return session;
    GameObject* hud = &hub->inGameCont->gameObject();
    // Three rows beside the button: the nickname, the player count, whether a room is joined. The
    // button is wide enough for "オンライン" on one line, the rows for "в комнате".
    GameObject* panel =
        addPanel(hud, "OnlinePanel", {0, 0}, {300, 90}, {160, 55}, {0.05f, 0.07f, 0.1f, 0.6f});
    engine::Button* button = translate(
        addButton(panel, "OnlineButton", "", {0, 0.5f}, {130, 48}, {73, 0}, [] {}), "online.button");
    auto* mp = button->gameObject().addComponent<MPButton>();
    button->onClick.removeAllListeners();
    button->onClick.addListener([mp] { mp->OnClick_OpenMPTab(); });
    // On the button's corner, clear of its text (a longer word, "ऑनलाइन", reaches the margin).
    GameObject* light = addPanel(&button->gameObject(), "Light", {1, 0}, {14, 14}, {0, 0}, {1, 0, 0, 1});
    mp->inicatorImg = light->getComponent<engine::Image>();

    // The name starts well clear of the light on the button's corner.
    session->_nickT = leftLabel(panel, "Nickname", "", {0, 0}, {134, 26}, {231, 20}, 18);
    session->_nickT->gameObject().addComponent<TavixTranslation::DoNotTranslate>();  // the player's name
    translate(leftLabel(panel, "PlayersCaption", "", {0, 0}, {88, 24}, {207, 46}, 16), "online.players");
    // The number has its own label, so it can change without touching the translated caption. The
    // caption's box ends at x = 251 and this one starts at 252.
    session->_onlineT = leftLabel(panel, "Players", "...", {0, 0}, {46, 24}, {275, 46}, 16);
    auto* inRoom = GameObject::create("InRoom", &panel->transform());
    inRoom->addComponent<engine::UiRect>()->place({0, 0}, {150, 24}, {221, 72});
    session->_roomT =
        translate(leftLabel(inRoom, "Room", "", {0.5f, 0.5f}, {150, 24}, {0, 0}, 14), "online.inRoom");
    // The label is a child of this object, so switching the container hides the text with it. The
    // session gets both pointers.
    session->_inGameContainer = inRoom;
    inRoom->setActive(false);  // shown once a room is joined

    addEmotePicker(hud);

    // Shown by the request layer while reports are held back for a lagging server.
    GameObject* held = addPanel(hud, "HeldBack", {0, 0}, {300, 30}, {160, 120}, {0.4f, 0.1f, 0.05f, 0.6f});
    translate(leftLabel(held, "Caption", "", {0, 0.5f}, {220, 26}, {118, 0}, 15), "online.heldBack");
    // The caption ends at x = 228 and the count starts at 236, so a growing number does not run
    // into the words. The server gets the label and the strip around it separately.
    server->_badReqT = leftLabel(held, "Count", "0", {1, 0.5f}, {60, 26}, {-34, 0}, 15);
    server->_badReqLabel = held;
    return session;
}

}  // namespace scenes
