/*
 * Builds the two maps of a driving scene from one picture of the city. fillMap() sets up what they
 * share, namely the picture, the icon spawner, the icon templates and the checkpoint markers, and
 * addCityMaps() gives each its frame, scale and pointer. The mini-map's pointer hangs in the
 * middle of its frame, while the big map's hangs under the icon spawner, which is shifted to where
 * the world's origin lies on the picture. The disc and arrow textures are drawn pixel by pixel
 * once and then shared.
 */
#include "scenes/CityMaps.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/flow/CityMapImage.h"
#include "game/flow/MiniMap.h"
#include "game/flow/PauseUI.h"
#include "game/localization/LiveText.h"
#include "game/localization/RunTimeText.h"
#include "game/localization/Tr.h"
#include "scenes/Hub.h"
#include "scenes/SceneKit.h"

namespace scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

// Sides of the square frames in reference pixels. At one pixel per metre the mini-map reaches 115
// m from its centre each way.
constexpr float kMiniSize = 230.f;
constexpr float kBigSize = 500.f;

// A white disc with a dark rim, tinted by the image colour.
std::shared_ptr<engine::Texture> discTexture() {
    static const auto tex = [] {
        const int n = 32;
        auto t = std::make_shared<engine::Texture>(n, n, Color{0, 0, 0, 0});
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Distance from the centre, measured at the pixel's middle: 0 in the centre, 1
                // where the disc touches the texture's edge.
                const float d = std::hypot(x + 0.5f - n * 0.5f, y + 0.5f - n * 0.5f) / (n * 0.5f);
                // Fades over the last sixteenth of the radius, one pixel, for a smooth edge: 0.5
                // at d = 0.97. The corners lie beyond 1 and are clamped to clear.
                const float a = std::clamp((1.f - d) * n * 0.5f, 0.f, 1.f);
                const float v = d > 0.78f ? 0.15f : 1.f;
                t->setPixel(x, y, {v, v, v, a});
            }
        t->name = "Map disc";
        return t;
    }();
    return tex;
}

// An arrow pointing up (north before turning).
std::shared_ptr<engine::Texture> arrowTexture() {
    static const auto tex = [] {
        const int n = 32;
        auto t = std::make_shared<engine::Texture>(n, n, Color{0, 0, 0, 0});
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float fx = (x + 0.5f) / n - 0.5f, fy = (y + 0.5f) / n;  // fy 0 at the tip
                const float half = fy * 0.46f;
                // A triangle widening from the tip, with a notch cut into its base from 0.72 down.
                // At fy 0.92 the half width is 0.42 and the notch takes the inner 0.32, which
                // leaves two tails.
                const bool body = fy > 0.04f && fy < 0.96f && std::fabs(fx) < half &&
                                  !(fy > 0.72f && std::fabs(fx) < (fy - 0.72f) * 1.6f);
                // Near the tip the half width is below 0.07, so down to about fy 0.15 the arrow is
                // wholly dark.
                const bool rim = body && (std::fabs(fx) > half - 0.07f || fy > 0.9f);
                if (body) t->setPixel(x, y, rim ? Color{0.1f, 0.1f, 0.1f, 1} : Color{1, 1, 1, 1});
            }
        t->name = "Map arrow";
        return t;
    }();
    return tex;
}

// A coloured disc with the point's letter, the record `key`, written again when the language changes.
engine::Prefab iconPrefab(const std::string& name, Color color, const char* key, float size) {
    // The build function and the language callback keep the bare key pointer, so the key must live
    // as long as they do. The callers pass string literals. A null or empty key gives a disc
    // without a letter.
    return {name, [color, key, size](GameObject& go) {
                go.addComponent<engine::UiRect>()->place({0, 0}, {size, size});
                auto* img = go.addComponent<engine::Image>();
                img->sprite = discTexture();
                img->color = color;
                if (key && *key) {
                    auto* t = GameObject::create("Letter", &go.transform());
                    t->addComponent<engine::UiRect>();
                    auto* text = t->addComponent<engine::Text>();
                    TavixTranslation::showText(text, TavixTranslation::tr(key));
                    TavixTranslation::LiveText::attach(*text, [key] { return TavixTranslation::tr(key); });
                    text->fontSize = size * 0.62f;
                    fitToBox(text);
                    text->font = "Bold";
                    text->color = {0.05f, 0.05f, 0.05f, 1};
                }
            }};
}

GameObject* image(GameObject* parent, const char* name, Vec2 anchor, Vec2 size, Vec2 offset,
                  std::shared_ptr<engine::Texture> tex, Color color) {
    GameObject* go = addPanel(parent, name, anchor, size, offset, color);
    // Relies on addPanel() having put an Image on the panel; the panel's colour then tints the
    // texture.
    go->getComponent<engine::Image>()->sprite = std::move(tex);
    return go;
}

void fillMap(MiniMap* map, GameObject* frame, const CityMapImage& img, float k, Vec2 spawnerOffset,
             float iconSize) {
    const Vec2 area = img.areaMax - img.areaMin;
    map->mapAreaMin = img.areaMin;
    map->mapAreaSize = area;
    // k is in pixels per metre: a city of 400 by 300 m at 0.5 is drawn 200 by 150.
    map->mapImage = image(frame, "Map", {0.5f, 0.5f}, area * k, {0, 0}, img.texture, {1, 1, 1, 1});
    auto* spawner = GameObject::create("Icons", &frame->transform());
    // Has no size of its own: it only marks the point that icons and checkpoints count their
    // positions from.
    spawner->addComponent<engine::UiRect>()->place({0.5f, 0.5f}, {0, 0}, spawnerOffset);
    map->iconSpawner = spawner;
    map->shopIcon = iconPrefab("ShopIcon", {0.3f, 0.65f, 1.f, 1.f}, "city.map.shop", iconSize);
    map->tuningIcon = iconPrefab("TuningIcon", {1.f, 0.62f, 0.15f, 1.f}, "city.map.tuning", iconSize);
    map->raceIcon = iconPrefab("RaceIcon", {0.25f, 0.95f, 0.4f, 1.f}, "city.map.race", iconSize);
    map->driftIcon = iconPrefab("DriftIcon", {0.78f, 0.45f, 1.f, 1.f}, "city.map.drift", iconSize);
    map->destructionIcon =
        iconPrefab("DestructionIcon", {1.f, 0.32f, 0.25f, 1.f}, "city.map.destruction", iconSize);
    map->deliveryIcon =
        iconPrefab("DeliveryIcon", {1.f, 0.85f, 0.2f, 1.f}, "city.map.delivery", iconSize + 4.f);
    map->mp_playerIcon = {"PlayerIcon", [iconSize](GameObject& go) {
                              go.addComponent<engine::UiRect>()->place({0, 0}, {iconSize, iconSize});
                              go.addComponent<engine::Image>()->sprite = arrowTexture();
                          }};
    for (int i = 0; i < 2; ++i) {
        GameObject* cp =
            image(spawner, i == 0 ? "Checkpoint0" : "Checkpoint1", {0, 0}, {iconSize, iconSize}, {0, 0},
                  discTexture(), i == 0 ? Color{1, 0.95f, 0.2f, 1} : Color{1, 0.95f, 0.2f, 0.55f});
        // Shown by the map once a race runs.
        cp->getComponent<engine::Image>()->setEnabled(false);
        map->cpImg[static_cast<size_t>(i)] = cp;
    }
}

}  // namespace

void addCityMaps(PauseUI* hub, const CityMapImage& img) {
    // Without a picture or either container no map is made at all. The hub itself is not tested
    // and must not be null.
    if (!img.texture || !hub->inGameCont || !hub->pauseCont) return;

    // Mini-map: one reference pixel per metre, so the clamp of 105 pins far icons just inside its edge.
    GameObject* hud = &hub->inGameCont->gameObject();
    // The offset is that of the frame's centre: -135 leaves 20 pixels to the right edge, and 215
    // puts the top 100 pixels down.
    GameObject* mini =
        addPanel(hud, "MiniMap", {1, 0}, {kMiniSize, kMiniSize},
                 {-kMiniSize * 0.5f - 20.f, 100.f + kMiniSize * 0.5f}, {0.08f, 0.1f, 0.09f, 0.85f});
    // Cuts off the picture, which at full scale reaches beyond the frame.
    mini->addComponent<engine::RectMask>();
    mini->getComponent<engine::UiRect>()->keepChildrenLeftToRight = true;  // a map, east on the right
    auto* miniMap = mini->addComponent<MiniMap>();
    miniMap->isBigMap = false;
    fillMap(miniMap, mini, img, 1.f, {0, 0}, 18.f);
    miniMap->pointer =
        image(mini, "Pointer", {0.5f, 0.5f}, {22, 22}, {0, 0}, arrowTexture(), {1, 0.9f, 0.2f, 1});

    // Big map: the pause menu moves right, the map sits on its left.
    GameObject* pause = &hub->pauseCont->gameObject();
    if (auto* r = pause->getComponent<engine::UiRect>())
        r->place({0.5f, 0.5f}, kPauseMenuSize, {260, kMenuLift});
    // A child of the pause menu, so it shows and hides with it. The centre lies 270 left of the
    // menu's edge: half the map plus a gap of 20.
    GameObject* big = addPanel(pause, "BigMap", {0, 0.5f}, {kBigSize, kBigSize}, {-kBigSize * 0.5f - 20.f, 0},
                               {0.08f, 0.1f, 0.09f, 0.92f});
    big->addComponent<engine::RectMask>();
    big->getComponent<engine::UiRect>()->keepChildrenLeftToRight = true;
    auto* bigMap = big->addComponent<MiniMap>();
    bigMap->isBigMap = true;
    const Vec2 area = img.areaMax - img.areaMin;
    // Fits the longer side with 8 pixels to spare at both ends: 1000 by 800 m gives 484 / 1000 =
    // 0.484, a picture of 484 by 387. The longer side must not be 0.
    bigMap->bigMapMultiplier = (kBigSize - 16.f) / std::max(area.x, area.y);
    const float k = bigMap->bigMapMultiplier;
    // With the centre at (100, -50) and k = 0.5 the spawner's offset is (-50, -25).
    const Vec2 centre = (img.areaMin + img.areaMax) * 0.5f;
    // World (0, 0) relative to the map's centre, where the map's (x, -z) * k positions start from.
    // Icons as large as the mini-map's: their letters (Devanagari ones above all) stay readable.
    fillMap(bigMap, big, img, k, {-centre.x * k, centre.y * k}, 18.f);
    GameObject* spawner = bigMap->iconSpawner.get();
    bigMap->pointer = image(spawner, "Pointer", {0, 0}, {22, 22}, {0, 0}, arrowTexture(), {1, 0.9f, 0.2f, 1});
}

}  // namespace scenes
