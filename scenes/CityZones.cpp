/*
 * Spreads the activity zones, the race list and the delivery job over the city's streets.
 * streetSpots() turns the longer streets into spots sorted by distance from the first start, and
 * addCityZones() walks that list with a moving position, so the order of its calls decides which
 * zones lie nearest. addZone() builds a trigger with its visible marker, and the zones shown on
 * the map are entered in the map's lists. The delivery job picks its own spots from the same list
 * by index. Race list and map object are made first, so even a city with too few streets gets
 * those two.
 */
#include "scenes/CityZones.h"

#include <algorithm>
#include <memory>
#include <string>

#include "city/CityLayout.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/events/Race.h"
#include "game/events/RacesController.h"
#include "game/flow/MapObjects.h"
#include "game/flow/PauseUI.h"
#include "game/localization/LiveText.h"
#include "game/localization/Tr.h"
#include "game/missions/CarEnterTrigger.h"
#include "game/missions/DeliveryManager.h"
#include "game/missions/DeliveryPoint.h"
#include "game/missions/MultiTrigger.h"
#include "game/missions/POIScreen.h"
#include "game/missions/TriggerType.h"
#include "scenes/RaceUi.h"
#include "scenes/SceneKit.h"

namespace scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace {

struct ZoneLook {
    Color color;  // ring and column tint
    // Goes into the material as emission.
    Color glow;
};

ZoneLook lookOf(ActionType t) {
    switch (t) {
        case ActionType::Racing:
            return {{0.2f, 1.f, 0.35f, 0.55f}, {0.1f, 0.8f, 0.25f}};
        case ActionType::Drift:
            return {{0.75f, 0.35f, 1.f, 0.55f}, {0.5f, 0.15f, 0.8f}};
        case ActionType::Destruction:
            return {{1.f, 0.25f, 0.2f, 0.55f}, {0.8f, 0.12f, 0.08f}};
        case ActionType::Shop:
            return {{0.25f, 0.6f, 1.f, 0.55f}, {0.1f, 0.35f, 0.9f}};
        case ActionType::Tuning:
            return {{1.f, 0.6f, 0.1f, 0.55f}, {0.85f, 0.4f, 0.05f}};
        case ActionType::Guide:
            return {{1.f, 0.95f, 0.3f, 0.5f}, {0.7f, 0.65f, 0.1f}};
        // Covers the types without a look of their own, such as the Torque type of the jump zone.
        default:
            return {{0.4f, 1.f, 1.f, 0.5f}, {0.2f, 0.7f, 0.7f}};
    }
}

std::shared_ptr<engine::Material> glowMaterial(const std::string& name, Color color, Color glow) {
    auto mat = std::make_shared<engine::Material>(name, engine::ShaderKind::Transparent);
    mat->setColor(color);
    mat->setEmission(glow);
    // Drawn from both sides, so the marker does not vanish for a camera inside the ring or column.
    mat->setDoubleSided(true);
    return mat;
}

// A flat ring on the road and a thin column of light above it, seen over the traffic from afar.
void addZoneMarker(GameObject* zone, float radius, const ZoneLook& look) {
    // A closed rectangle turned round the axis: for a radius of 7 the ring runs from 6.55 to 7 and
    // is 0.35 high. The pad below fills the space inside it.
    const std::vector<Vec2> ringProfile{
        {radius - 0.45f, 0.f}, {radius, 0.f}, {radius, 0.35f}, {radius - 0.45f, 0.35f}};
    auto* ring = GameObject::create("Ring", &zone->transform());
    auto* rr = ring->addComponent<engine::MeshRenderer>();
    rr->mesh = std::make_shared<engine::Mesh>(engine::MeshGen::lathe(ringProfile, 48, true));
    rr->sharedMaterials = {glowMaterial("Zone ring", look.color, look.glow)};
    rr->castShadows = false;
    ring->transform().setLocalPosition({0, 0.05f, 0});

    auto* column = GameObject::create("Column", &zone->transform());
    auto* cr = column->addComponent<engine::MeshRenderer>();
    // The same size for every zone, so one mesh is shared; ring and pad depend on the radius and
    // are made per zone.
    static const auto columnMesh = std::make_shared<engine::Mesh>(engine::MeshGen::cylinder(0.5f, 14.f, 16));
    cr->mesh = columnMesh;
    Color faint = look.color;
    faint.a = 0.3f;
    cr->sharedMaterials = {glowMaterial("Zone column", faint, look.glow)};
    cr->castShadows = false;
    // Lifted by half its height of 14, so it stands on the ground.
    column->transform().setLocalPosition({0, 7.f, 0});

    auto* pad = GameObject::create("Pad", &zone->transform());
    auto* pr = pad->addComponent<engine::MeshRenderer>();
    pr->mesh = std::make_shared<engine::Mesh>(engine::MeshGen::cylinder(radius - 0.45f, 0.04f, 48));
    Color floor = look.color;
    floor.a = 0.18f;
    pr->sharedMaterials = {
        glowMaterial("Zone pad", floor, {look.glow.r * 0.3f, look.glow.g * 0.3f, look.glow.b * 0.3f})};
    pr->castShadows = false;
    // The pad is 0.04 thick, so it spans 0.01 to 0.05 above the road and ends where the ring
    // begins. Lying level with the road it would flicker.
    pad->transform().setLocalPosition({0, 0.03f, 0});
}

// Street centre points, nearest the start first.
struct Spot {
    Vec3 position;
    // Radians about the up axis.
    float yaw;
    float width;
    // Index into the layout's streets. It is kept because skipping and sorting break the match
    // between the two lists.
    int street;
};

// Facing along its street, so the way in is the way the traffic drives.
GameObject* addZone(const std::string& name, ActionType type, int id, const Spot& spot, float radius) {
    auto* go = GameObject::create(name);
    go->transform().setPosition(spot.position);
    go->transform().setRotation(glm::angleAxis(spot.yaw, engine::kUp));
    auto* box = go->addComponent<engine::BoxCollider>();
    // A square as wide as 1.6 radii: for a radius of 5 it reaches 4 to each side and 5.7 at the
    // corners, so it roughly follows the ring. With its centre at 2 it stands on the ground, 4
    // high.
    box->setSize({radius * 1.6f, 4.f, radius * 1.6f});
    box->setCenter({0, 2.f, 0});
    box->setTrigger(true);
    auto* zone = go->addComponent<TriggerType>();
    zone->type = type;
    zone->raceSceneID = id;
    if (type == ActionType::Torque) zone->force = 1;
    addZoneMarker(go, radius, lookOf(type));
    return go;
}

std::vector<Spot> streetSpots(const city::CityLayout& layout, const std::vector<Vec3>& starts) {
    // Without starts the distances count from the world's origin.
    const Vec3 start = starts.empty() ? Vec3(0) : starts.front();
    std::vector<Spot> spots;
    for (size_t i = 0; i < layout.streets.size(); ++i) {
        const city::Street& s = layout.streets[i];
        // Short streets are left out, so the number of spots can be well below the number of
        // streets.
        if (s.length() < 30.f) continue;
        const Vec3 mid = (s.start + s.end) * 0.5f;
        // Not on the start: the car must not begin the visit inside a zone.
        if (std::any_of(starts.begin(), starts.end(),
                        [&](const Vec3& p) { return glm::distance(mid, p) < 45.f; }))
            continue;
        spots.push_back({(s.start + s.end) * 0.5f, city::yawOf(s.direction()), s.width, static_cast<int>(i)});
    }
    // The sorting looks only at the first start, while the 45 m rule above holds for each of them.
    // Streets equally far away may come in either order.
    std::sort(spots.begin(), spots.end(), [&](const Spot& a, const Spot& b) {
        return glm::distance(a.position, start) < glm::distance(b.position, start);
    });
    return spots;
}

GameObject* deliveryPanel(GameObject* root, const char* name, Vec2 anchor, Vec2 size, Vec2 offset) {
    GameObject* p = addPanel(root, name, anchor, size, offset, {0.05f, 0.07f, 0.1f, 0.8f});
    // Hidden from the start, until its container is shown.
    p->addComponent<engine::UiContainer>()->startVisible = false;
    return p;
}

DeliveryManager* addDelivery(PauseUI* hub, const city::CityLayout& layout, const std::vector<Spot>& spots,
                             size_t firstSpot) {
    auto* go = GameObject::create("Delivery");
    auto* manager = go->addComponent<DeliveryManager>();
    // These materials are shared: the bay markers below start with the manager's waiting material
    // itself, not with copies of it.
    manager->AwatingMat = glowMaterial("Delivery waiting", {1.f, 0.85f, 0.2f, 0.55f}, {0.6f, 0.45f, 0.05f});
    manager->ProcessingMat = glowMaterial("Delivery parking", {0.3f, 0.6f, 1.f, 0.6f}, {0.1f, 0.3f, 0.8f});
    manager->GoodMat = glowMaterial("Delivery done", {0.25f, 1.f, 0.35f, 0.6f}, {0.1f, 0.7f, 0.2f});
    manager->OutMat = glowMaterial("Delivery out", {1.f, 0.3f, 0.2f, 0.55f}, {0.7f, 0.1f, 0.05f});
    manager->sequenceLength = 2;
    manager->reward = 300;

    // Parking bays in the right-hand lane of streets spread over the city, their axis along the street.
    const float laneOffset = layout.params.laneWidth * 0.5f;
    auto* points = GameObject::create("DeliveryPoints");
    int made = 0;
    // At most six bays, on every fifth spot. From spot 7 the smallest allowed list of 24 gives
    // four: 7, 12, 17 and 22.
    for (size_t i = firstSpot; i < spots.size() && made < 6; i += 5, ++made) {
        const Spot& s = spots[i];
        const city::Street& street = layout.streets[static_cast<size_t>(s.street)];
        const Vec3 dir = street.direction();
        // The direction turned a quarter to the right: a street along +z gives +x.
        const Vec3 right{dir.z, 0.f, -dir.x};
        auto* p = GameObject::create("DeliveryPoint" + std::to_string(made), &points->transform());
        // The spot is the street's middle, where a zone may stand, so the bay moves back by 30% of
        // the length: 30 m on a street of 100 m. Half a lane to the right puts it in the middle of
        // the lane.
        p->transform().setPosition(s.position - dir * (street.length() * 0.3f) + right * laneOffset);
        p->transform().setRotation(glm::angleAxis(s.yaw, engine::kUp));
        p->addComponent<MultiTrigger>();
        auto* point = p->addComponent<DeliveryPoint>();
        // Two boxes sense the rear and the front of the bay apart: they cover -2.4 to -0.2 and 0.2
        // to 2.4 along it. The painted bay reaches half a metre further at both ends. Both
        // triggers are listed in the point.
        for (float z : {-1.3f, 1.3f}) {
            auto* b = GameObject::create("Box", &p->transform());
            b->transform().setLocalPosition({0, 1.f, z});
            auto* box = b->addComponent<engine::BoxCollider>();
            box->setSize({2.6f, 2.f, 2.2f});
            box->setTrigger(true);
            point->carEnters.emplace_back(b->addComponent<CarEnterTrigger>());
        }
        auto* marker = GameObject::create("Marker", &p->transform());
        auto* mr = marker->addComponent<engine::MeshRenderer>();
        static const auto bay = std::make_shared<engine::Mesh>(engine::MeshGen::box({3.2f, 0.06f, 5.8f}));
        mr->mesh = bay;
        mr->sharedMaterials = {manager->AwatingMat};
        mr->castShadows = false;
        marker->transform().setLocalPosition({0, 0.04f, 0});
        point->MR = mr;
    }

    // The job's HUD on the left, above the driving controls: the start button, the counter, the parking
    // bar and the done panel. Part of the hub's HUD, so the pause menu and the offers hide it.
    GameObject* root = nullptr;
    // Without a hub or its HUD the job gets a canvas of its own, placed under the delivery object
    // so that it goes away with it.
    if (hub && hub->inGameCont) {
        root = GameObject::create("DeliveryUI", &hub->inGameCont->transform());
        root->addComponent<engine::UiRect>();
    } else {
        root = &addCanvas("DeliveryCanvas")->gameObject();
        root->transform().setParent(&go->transform());
    }
    auto* startBtn =
        translate(addButton(root, "DeliveryStart", "", {0, 0.5f}, {170, 46}, {100, -90}, nullptr),
                  "city.delivery.start");
    // The listener keeps bare pointers, so the manager must live as long as the button can be
    // pressed.
    startBtn->onClick.addListener([manager, startBtn] {
        // One job per visit: a finished job leaves its points hidden.
        startBtn->gameObject().setActive(false);
        manager->InitializeDelivery();
    });
    // In the same place as the start button, which hides itself when pressed, so the two must not
    // be shown together.
    GameObject* hud = deliveryPanel(root, "DeliveryHUD", {0, 0.5f}, {170, 70}, {100, -90});
    translate(addLabel(hud, "Caption", "", {0.5f, 0}, {160, 26}, {0, 18}, 18), "city.delivery.caption");
    manager->stepT = addLabel(hud, "Step", "0/0", {0.5f, 0}, {160, 30}, {0, 48}, 24);
    manager->deliveryHUDContainer = hud->getComponent<engine::UiContainer>();
    GameObject* progress = deliveryPanel(root, "DeliveryProgress", {0, 0.5f}, {170, 54}, {100, -20});
    translate(addLabel(progress, "Caption", "", {0.5f, 0}, {160, 22}, {0, 14}, 16), "city.delivery.hold");
    GameObject* barBack = addPanel(progress, "BarBack", {0.5f, 1}, {150, 14}, {0, -14}, {0, 0, 0, 0.6f});
    GameObject* bar = addPanel(barBack, "Bar", {0.5f, 0.5f}, {150, 14}, {0, 0}, manager->badColor);
    manager->fillImage = bar->getComponent<engine::Image>();
    // The bar is as large as its back, so the fill amount alone sets the visible length, and 0 is
    // empty.
    manager->fillImage->fillAmount = 0.f;
    manager->deliveryProgressContainer = progress->getComponent<engine::UiContainer>();
    GameObject* done = deliveryPanel(root, "DeliveryDone", {0, 0.5f}, {220, 120}, {125, -70});
    translate(addLabel(done, "Title", "", {0.5f, 0}, {200, 34}, {0, 24}, 26), "city.delivery.done");
    // The reward is copied here, so it must be set before this point; a later change to the
    // manager's value would not reach the text.
    TavixTranslation::LiveText::attach(
        *addLabel(done, "Pay", "", {0.5f, 0}, {200, 26}, {0, 56}, 20),
        [reward = manager->reward] { return TavixTranslation::moneyGain(reward); });
    auto* doneCont = done->getComponent<engine::UiContainer>();
    // Only hides the panel; the job's state is left alone.
    translate(addButton(done, "Close", "", {0.5f, 1}, {100, 34}, {0, -24}, [doneCont] { doneCont->hide(); }),
              "city.ok");
    manager->deliveryDoneContainer = doneCont;
    return manager;
}

}  // namespace

// The caption and bar shown while the player waits in a zone. The bar is given to POIScreen empty,
// with the full width of its back.
engine::Prefab poiScreenPrefab() {
    return {
        "POIScreen", [](GameObject& go) {
            auto* canvas = go.addComponent<engine::Canvas>();
            canvas->sortOrder = 9;
            go.addComponent<engine::UiRect>();
            GameObject* panel =
                addPanel(&go, "Panel", {0.5f, 1}, {300, 60}, {0, -200}, {0.05f, 0.07f, 0.1f, 0.8f});
            translate(addLabel(panel, "Caption", "", {0.5f, 0}, {280, 24}, {0, 16}, 18), "city.poi.stay");
            GameObject* back = addPanel(panel, "BarBack", {0.5f, 1}, {270, 14}, {0, -16}, {0, 0, 0, 0.6f});
            GameObject* bar = addPanel(back, "Bar", {0.5f, 0.5f}, {270, 14}, {0, 0}, {0, 1, 0, 1});
            auto* screen = go.addComponent<POIScreen>();
            screen->_fillBar = bar->getComponent<engine::Image>();
            screen->_fillBar->fillAmount = 0.f;
        }};
}

CityZones addCityZones(PauseUI* hub, const city::CityLayout& layout, const std::vector<Vec3>& starts,
                       const std::vector<RaceEntry>& races) {
    CityZones out;
    // The race list is filled with the race zones' own Race components below, so the map's dealing of
    // difficulties and the card read the same values.
    out.races = addRaceSelection(hub, {});
    auto* mapGo = GameObject::create("MapObjects");
    out.map = mapGo->addComponent<MapObjects>();
    out.map->enemiesCount = {4, 4, 5, 5, 6, 6, 7, 8};

    const std::vector<Spot> spots = streetSpots(layout, starts);
    // A city this small gets no zones and no delivery job. Past this point the list cannot be
    // empty, which the size - 1 in take() needs.
    if (spots.size() < 24) return out;
    size_t next = 0;
    // Returns the current spot and then moves on by the step. Past the end it stays on the last
    // spot, so too many zones would pile up there instead of reading beyond the list.
    const auto take = [&](size_t step) -> const Spot& {
        const Spot& s = spots[std::min(next, spots.size() - 1)];
        next += step;
        return s;
    };
    // A street 12 wide gives 5.04. One of 8 would give 3.36 and is raised to 4, and one of 20
    // would give 8.4 and is cut to 7.
    const auto radius = [](const Spot& s) { return std::clamp(s.width * 0.42f, 4.f, 7.f); };

    // Near the start: what the zones are, then the shop and the garage; the events spread outwards.
    const Spot& guide = take(2);
    addZone("GuideZone", ActionType::Guide, 2, guide, radius(guide));
    const Spot& shop = take(2);
    out.map->shopObjects.emplace_back(addZone("ShopZone", ActionType::Shop, 0, shop, radius(shop)));
    const Spot& tuning = take(2);
    out.map->tuningObjects.emplace_back(addZone("TuningZone", ActionType::Tuning, 1, tuning, radius(tuning)));
    // The three zones above took spots 0, 2 and 4, so the events begin at spot 6.
    const size_t remaining = spots.size() - next;
    const size_t events = races.size() + kDriftZoneCount + kDestructionZoneCount + 1;
    // Dividing by one more than the events, whose last one is the jump, keeps some spots free at
    // the end. With 90 spots and 20 events, 84 / 21 gives a step of 4, and the last event stands
    // on spot 82. The step is at least 1, or the events would share one spot.
    const size_t step = std::max<size_t>(1, remaining / (events + 1));
    // The race's number is at once the zone's id, its place in the race list and its place on the
    // map, so the three must be filled in the same order. Drift and destruction zones are dealt
    // out in the same loop, which mixes the kinds over the distance instead of grouping them.
    for (size_t n = 0; n < races.size(); ++n) {
        const Spot& s = take(step);
        GameObject* z =
            addZone("RaceZone" + std::to_string(n), ActionType::Racing, static_cast<int>(n), s, radius(s));
        auto* r = z->addComponent<Race>();
        // Copied into the zone's own component, which is what the race list then points to.
        r->difficulty = races[n].difficulty;
        r->enemiesCount = races[n].enemiesCount;
        out.races->races.emplace_back(r);
        out.map->raceObjects.emplace_back(z);
        if (n < kDriftZoneCount) {
            const Spot& d = take(step);
            out.map->driftObjects.emplace_back(addZone("DriftZone" + std::to_string(n), ActionType::Drift,
                                                       static_cast<int>(n), d, radius(d)));
        }
        if (n < kDestructionZoneCount) {
            const Spot& d = take(step);
            out.map->destructionObjects.emplace_back(addZone("DestructionZone" + std::to_string(n),
                                                             ActionType::Destruction, static_cast<int>(n), d,
                                                             radius(d)));
        }
    }
    // Taken last, so it lies at least as far out as the other zones.
    const Spot& jump = take(step);
    addZone("JumpZone", ActionType::Torque, 0, jump, radius(jump));
    // Begins after spots 0, 2, 4 and 6, which the first zones have taken.
    out.delivery = addDelivery(hub, layout, spots, 7);
    return out;
}

}  // namespace scenes
