#pragma once
#include <array>
#include <utility>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Image;
}

// A map of the scene: the HUD's mini-map (north up, scrolling under a fixed player arrow, points of
// interest pinned to its edge when far away) or the pause menu's big map of the whole city (the arrow
// moves and blinks, other online players shown in their colours). Both show the next two race
// checkpoints while a race runs. Map positions are reference pixels under `iconSpawner`: east is right
// and north up; the big map puts world (x, z) at (x, -z) * bigMapMultiplier.
class MiniMap : public engine::Component {
public:
    bool isBigMap = false;
    engine::Ref<engine::GameObject> mapImage;
    engine::Ref<engine::GameObject> player;  // the player car
    engine::Ref<engine::GameObject> pointer;
    std::array<engine::Ref<engine::GameObject>, 2> checkpoints;
    std::array<engine::Ref<engine::GameObject>, 2> cpImg;
    engine::Prefab shopIcon, tuningIcon, driftIcon, destructionIcon, raceIcon, mp_playerIcon;
    // The parking point a running delivery job sends the car to (none without a template or a job).
    engine::Prefab deliveryIcon;
    engine::Ref<engine::GameObject> deliveryIconObject;
    engine::Ref<engine::GameObject> iconSpawner;

    using IconList = std::vector<std::pair<engine::Ref<engine::GameObject>, engine::Ref<engine::GameObject>>>;
    IconList shopIconsList, tuningIconsList, driftIconsList, raceIconsList, destructionIconsList;
    std::vector<engine::Ref<engine::GameObject>> mp_playerIconsList;

    bool isBlinked = false;
    float bigMapMultiplier = 1.55f;
    int skipFrames = 3;
    int skipedFrames = 0;
    // Where the map picture's top-left corner lies in the world (x, z) and its size in world units; the
    // picture is drawn at one reference pixel per world unit on the mini-map.
    engine::Vec2 mapAreaMin{0, 0};
    engine::Vec2 mapAreaSize{0, 0};
    static constexpr float MINI_MAP_CLAMP = 105.f;

    void UpdateIcons();
    void UpdateMap();  // one update now, without waiting for the frame count

    void start() override;
    void update() override;

private:
    void destroyIcons();
    void createIcons();
    void updateBigMap();
    void updateMiniMap();
    void updateCheckpoints(float k, bool mini);
    void updateDeliveryTarget(float k, bool mini);
    engine::Routine blink();
    engine::Vec2 playerXZ() const;
    engine::Vec2 miniOffset(engine::Vec2 objectXZ) const;
    // The world (x, z) at the mini-map's centre: the player's, held back from the picture's edges so
    // the picture always fills the view (the arrow then leaves the centre).
    engine::Vec2 viewCentre() const;
    bool cpOff_[2] = {false, false};
};

// Moves a UI element placed with UiRect::place to `offset` from its parent's top-left, keeping its size.
void placeUiAt(engine::GameObject& go, engine::Vec2 offset);
// The clockwise screen rotation, in degrees, that shows a heading of `rotation` on a north-up map.
float mapHeadingDegrees(const engine::Quat& rotation);
