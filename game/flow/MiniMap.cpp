/*
 * Places icons, the player's pointer and targets on one of two maps. The big map scales world
 * positions by a factor; the mini map shows a window around the player, one reference pixel per
 * world unit. start() builds the icons, and update() then refreshes their places every few frames
 * through UpdateMap(). The icon lists pair an icon with its world object, so a refresh only moves
 * what createIcons() made.
 */
#include "game/flow/MiniMap.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Random.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/events/CheckPoint.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/Player.h"
#include "game/events/RacingManager.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/MapObjects.h"
#include "game/missions/DeliveryManager.h"
#include "game/missions/DeliveryPoint.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/MPPlayer.h"

// Moves a UI element while keeping its size and lower anchor. An object without a rectangle gets
// one first.
void placeUiAt(engine::GameObject& go, engine::Vec2 offset) {
    auto* r = go.getComponent<engine::UiRect>();
    if (!r) r = go.addComponent<engine::UiRect>();
    const engine::Vec2 size = r->offsetMax - r->offsetMin;
    r->place(r->anchorMin, size, offset);
}

// Clockwise from north: facing +Z gives 0, +X gives 90 and -Z gives 180. Looking straight up or
// down has no heading and gives 0.
float mapHeadingDegrees(const engine::Quat& rotation) {
    const engine::Vec3 f = rotation * engine::Vec3(0, 0, 1);
    if (std::fabs(f.x) < 1e-6f && std::fabs(f.z) < 1e-6f) return 0.f;
    return glm::degrees(std::atan2(f.x, f.z));
}

namespace {
// Switches only the image, so the object itself stays active.
void setImageOn(engine::GameObject* go, bool on) {
    if (!go) return;
    if (auto* img = go->getComponent<engine::Image>()) img->setEnabled(on);
}
void turn(engine::GameObject& go, float degrees) {
    if (auto* r = go.getComponent<engine::UiRect>()) r->rotationDegrees = degrees;
}
}  // namespace

// Relies on the car spawned in CarSpawner::awake(), which has run by now. The big map refreshes on
// every 25th frame, the mini map on every 3rd.
void MiniMap::start() {
    skipFrames = isBigMap ? 25 : 3;
    if (CarSpawner::Instance && CarSpawner::Instance->playerCar)
        player = CarSpawner::Instance->playerCar.get();
    UpdateIcons();
    if (isBigMap) startRoutine(blink());
}

void MiniMap::update() {
    // Counted before the test: with 3, two calls return and the third refreshes.
    if (++skipedFrames < skipFrames) return;
    skipedFrames = 0;
    UpdateMap();
}

void MiniMap::UpdateMap() {
    if (isBigMap)
        updateBigMap();
    else
        updateMiniMap();
}

// Call this when points of interest appear or vanish; the regular refresh moves icons but does not
// add or remove these.
void MiniMap::UpdateIcons() {
    destroyIcons();
    createIcons();
}

// Clears the other players' icons too; updateBigMap() makes those anew as needed.
void MiniMap::destroyIcons() {
    for (IconList* list :
         {&shopIconsList, &tuningIconsList, &raceIconsList, &driftIconsList, &destructionIconsList}) {
        for (auto& [icon, object] : *list)
            if (icon) engine::Object::destroy(icon.get());
        list->clear();
    }
    for (auto& icon : mp_playerIconsList)
        if (icon) engine::Object::destroy(icon.get());
    mp_playerIconsList.clear();
}

// Needs the scene's MapObjects and a parent for the icons, and does nothing without them. A
// category with no prefab is skipped, as are objects inactive at this moment.
void MiniMap::createIcons() {
    MapObjects* objects = MapObjects::Instance.get();
    if (!objects || !iconSpawner) return;
    engine::World& world = gameObject().world();
    const std::pair<const engine::Prefab*,
                    std::pair<const std::vector<engine::Ref<engine::GameObject>>*, IconList*>>
        categories[] = {
            {&shopIcon, {&objects->shopObjects, &shopIconsList}},
            {&tuningIcon, {&objects->tuningObjects, &tuningIconsList}},
            {&raceIcon, {&objects->raceObjects, &raceIconsList}},
            {&driftIcon, {&objects->driftObjects, &driftIconsList}},
            {&destructionIcon, {&objects->destructionObjects, &destructionIconsList}},
        };
    for (const auto& [prefab, lists] : categories) {
        if (!*prefab) continue;
        for (const auto& object : *lists.first) {
            if (!object || !object->activeInHierarchy()) continue;
            engine::GameObject* icon = world.instantiate(*prefab, &iconSpawner->transform());
            lists.second->emplace_back(icon, object);
        }
    }
    // Placed at once, so a map opened before its first update shows the icons where they belong.
    UpdateMap();
}

engine::Vec2 MiniMap::playerXZ() const {
    if (!player) return {0, 0};
    const engine::Vec3 p = player->transform().position();
    return {p.x, p.z};
}

// The world point in the middle of the mini map: the player, held back so the view does not run
// past the picture. With a picture over -500..500 and a half view of 100, a player at 480 gives
// 400. Without a picture, a rectangle or a known area it is simply the player.
engine::Vec2 MiniMap::viewCentre() const {
    const engine::Vec2 p = playerXZ();
    const auto* rect = getComponent<engine::UiRect>();
    if (!mapImage || !rect || !(mapAreaSize.x > 0.f) || !(mapAreaSize.y > 0.f)) return p;
    // One reference pixel per world unit: the view's half size is half the map's rectangle.
    const engine::Vec2 half = (rect->offsetMax - rect->offsetMin) * 0.5f;
    const auto axis = [](float at, float min, float size, float h) {
        // A picture smaller than the view is centred. This case must come first, because
        // std::clamp needs its lower bound not above the upper one.
        return size <= 2.f * h ? min + size * 0.5f : std::clamp(at, min + h, min + size - h);
    };
    return {axis(p.x, mapAreaMin.x, mapAreaSize.x, half.x), axis(p.y, mapAreaMin.y, mapAreaSize.y, half.y)};
}

// Offset of a world point from the view's centre, in pixels. Points further off stick to the edge,
// so their direction still shows.
engine::Vec2 MiniMap::miniOffset(engine::Vec2 o) const {
    const engine::Vec2 p = viewCentre();
    // East right, north up: screen y grows southwards.
    return {std::clamp(o.x - p.x, -MINI_MAP_CLAMP, MINI_MAP_CLAMP),
            std::clamp(p.y - o.y, -MINI_MAP_CLAMP, MINI_MAP_CLAMP)};
}

// Shows the next checkpoint in slot 0 and the one after it in slot 1. With 5 checkpoints, index 3
// shows 3 and 4, index 4 shows only the last, and 5 shows none. `k` matters only on the big map.
void MiniMap::updateCheckpoints(float k, bool mini) {
    RacingManager* race = RacingManager::Instance.get();
    CheckPointSystem* system = CheckPointSystem::Instance.get();
    if (!race || !race->player || !system) return;
    const int p = race->player->curCheckPoint;  // ids are 1-based: the index of the next to reach
    const int n = system->count();
    // Null for an index out of range or an empty entry, which place() then does not draw.
    const auto at = [&](int i) -> engine::GameObject* {
        if (i < 0 || i >= n || !system->checkPoint[static_cast<size_t>(i)]) return nullptr;
        return &system->checkPoint[static_cast<size_t>(i)]->gameObject();
    };
    const auto place = [&](int slot, engine::GameObject* t) {
        checkpoints[static_cast<size_t>(slot)] = t;
        engine::GameObject* img = cpImg[static_cast<size_t>(slot)].get();
        if (!img || !t || cpOff_[slot]) return;
        setImageOn(img, true);
        const engine::Vec3 c = t->transform().position();
        placeUiAt(*img, mini ? miniOffset({c.x, c.z}) : engine::Vec2(c.x * k, -c.z * k));
    };
    const auto off = [&](int slot) {
        cpOff_[slot] = true;
        setImageOn(cpImg[static_cast<size_t>(slot)].get(), false);
    };
    if (p + 1 < n) {
        place(0, at(p));
        place(1, at(p + 1));
    } else if (p + 1 == n) {
        place(0, at(p));
        off(1);
    } else {
        off(0);
        off(1);
    }
}

// Marks the current stop of a running delivery. The icon is made when first needed, then hidden
// and reused rather than destroyed.
void MiniMap::updateDeliveryTarget(float k, bool mini) {
    DeliveryManager* job = DeliveryManager::Instance.get();
    // The index is checked against the sequence as well, as it is used to read the list just
    // below.
    const bool running = job && job->isRunning() && job->currentDeliveryID >= 0 &&
                         job->currentDeliveryID < static_cast<int>(job->deliverySequence.size());
    const DeliveryPoint* target =
        running ? job->deliverySequence[static_cast<size_t>(job->currentDeliveryID)].get() : nullptr;
    if (!target || !deliveryIcon || !iconSpawner) {
        if (deliveryIconObject) deliveryIconObject->setActive(false);
        return;
    }
    if (!deliveryIconObject)
        deliveryIconObject = gameObject().world().instantiate(deliveryIcon, &iconSpawner->transform());
    deliveryIconObject->setActive(true);
    const engine::Vec3 t = target->transform().position();
    placeUiAt(*deliveryIconObject, mini ? miniOffset({t.x, t.z}) : engine::Vec2(t.x * k, -t.z * k));
}

// Positions are scaled by the factor with Z negated, because screen y grows southwards: at 0.5, a
// point at (100, 50) lands at (50, -25).
void MiniMap::updateBigMap() {
    const float k = bigMapMultiplier;
    engine::World& world = gameObject().world();
    if (auto* session = CoolMultiplayerManager::Instance.get(); session && iconSpawner && mp_playerIcon) {
        const size_t players = session->roomPlayers.size();
        // The list grows or shrinks to one icon per player, since the loop below pairs icon and
        // player by index. A colour therefore belongs to the slot, not to the player.
        while (mp_playerIconsList.size() < players) {
            engine::GameObject* icon = world.instantiate(mp_playerIcon, &iconSpawner->transform());
            auto& rng = gameObject().world().random();
            if (auto* img = icon->getComponentInChildren<engine::Image>(true))
                img->color = {rng.range(0.1f, 1.f), rng.range(0.1f, 1.f), rng.range(0.1f, 1.f), 1.f};
            mp_playerIconsList.emplace_back(icon);
        }
        while (mp_playerIconsList.size() > players) {
            if (mp_playerIconsList.back()) engine::Object::destroy(mp_playerIconsList.back().get());
            mp_playerIconsList.pop_back();
        }
        for (size_t i = 0; i < players; ++i) {
            MPPlayer* other = session->roomPlayers[i].get();
            engine::GameObject* icon = mp_playerIconsList[i].get();
            if (!other || !icon) continue;
            const engine::Vec3 q = other->transform().position();
            placeUiAt(*icon, {q.x * k, -q.z * k});
            turn(*icon, mapHeadingDegrees(other->transform().rotation()));
        }
    }
    updateCheckpoints(k, false);
    updateDeliveryTarget(k, false);
    if (pointer && player) {
        const engine::Vec2 p = playerXZ();
        placeUiAt(*pointer, {p.x * k, -p.y * k});
        turn(*pointer, mapHeadingDegrees(player->transform().rotation()));
    }
    for (IconList* list :
         {&shopIconsList, &tuningIconsList, &raceIconsList, &driftIconsList, &destructionIconsList})
        for (auto& [icon, object] : *list)
            if (icon && object) {
                const engine::Vec3 o = object->transform().position();
                placeUiAt(*icon, {o.x * k, -o.z * k});
            }
}

// The picture, pointer and icons take their places from the same view centre, so they stay aligned
// as the player moves.
void MiniMap::updateMiniMap() {
    updateCheckpoints(1.f, true);
    updateDeliveryTarget(1.f, true);
    const engine::Vec2 v = viewCentre();
    if (mapImage) {
        // The picture's centre sits where the view's is: its top-left corner is (areaMin.x, areaMax.z).
        const engine::Vec2 centre{mapAreaMin.x + mapAreaSize.x * 0.5f, mapAreaMin.y + mapAreaSize.y * 0.5f};
        // The picture moves against the view: with its centre at (0, 0) and the view at (400,
        // 100), it shifts 400 left and 100 down.
        placeUiAt(*mapImage, {centre.x - v.x, v.y - centre.y});
    }
    if (pointer && player) {
        // At the centre, or towards the edge where the view holds back at the picture's edge.
        if (mapImage) placeUiAt(*pointer, miniOffset(playerXZ()));
        turn(*pointer, mapHeadingDegrees(player->transform().rotation()));
    }
    for (IconList* list :
         {&shopIconsList, &tuningIconsList, &raceIconsList, &driftIconsList, &destructionIconsList})
        for (auto& [icon, object] : *list)
            if (icon && object) {
                const engine::Vec3 o = object->transform().position();
                placeUiAt(*icon, miniOffset({o.x, o.z}));
            }
}

// Shows the pointer for 1 second and hides it for half a second, endlessly. Real seconds keep it
// blinking while game time is stopped.
engine::Routine MiniMap::blink() {
    for (;;) {
        co_await engine::WaitRealSeconds{isBlinked ? 1.0 : 0.5};
        isBlinked = !isBlinked;
        setImageOn(pointer.get(), isBlinked);
    }
}
