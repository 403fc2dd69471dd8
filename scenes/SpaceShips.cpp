/*
 * Plans and stages two saucer flights over a generated city. Candidate landing points are scored,
 * then searched for a direction and glide slope whose path misses the buildings, and the resulting
 * plan sets the start, target and slope of the crashing ship. The path test asks SpaceShipFlight
 * for its heights, the same component that flies the ship, so plan and flight have to share one
 * slope. Ground tags and border triggers are in place before either ship is instantiated. Ground
 * positions travel as Vec2, whose y holds world z.
 */
#include "scenes/SpaceShips.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "city/CityLayout.h"
#include "engine/base/Log.h"
#include "engine/components/Collider.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/world/ShipCollision.h"
#include "game/world/SpaceShipFlight.h"
#include "game/world/SpaceShipModel.h"

namespace scenes {

using engine::Vec2;
using engine::Vec3;

namespace {

// Recurses through the children, so objects nested at any depth below `t` carry the tag too.
void tagTerrain(engine::Transform& t) {
    t.gameObject().setTag(ShipCollision::kTerrainTag);
    for (engine::Transform* c : t.children()) tagTerrain(*c);
}

void addBorder(engine::GameObject* parent, Vec3 centre, Vec3 size) {
    auto* go = engine::GameObject::create("Border", &parent->transform());
    go->setTag("border");
    go->transform().setPosition(centre);
    auto* box = go->addComponent<engine::BoxCollider>();
    box->setSize(size);
    box->setTrigger(true);
}

// Whether a ship coming in along `dir` (from the site outwards) stays clear of every building, with
// room for the saucer's half width and height.
bool approachClear(const city::CityLayout& layout, const SpaceShipFlight& flight, Vec3 site, Vec2 dir,
                   float length) {
    // Metres added around each footprint, kept free below the path, and left between samples. A
    // grown footprint is at least 22 m across, so at 4 m steps a path can slip past no more than a
    // clipped corner.
    constexpr float kSide = 11.f, kBelow = 6.f, kStep = 4.f;
    for (const city::Building& b : layout.buildings) {
        const float top = b.center.y + b.size.y * 0.5f;
        const float c = std::cos(b.yaw), s = std::sin(b.yaw);
        const Vec2 half{b.size.x * 0.5f + kSide, b.size.z * 0.5f + kSide};
        for (float d = 0.f; d <= length; d += kStep) {
            const float y = site.y + flight.flightHeight(d) - kBelow;
            if (y > top) break;  // the path only rises further out
            const Vec2 p = Vec2(site.x, site.z) + dir * d - Vec2(b.center.x, b.center.z);
            // Into the building's own frame (yaw about +Y turns local +Z towards +X).
            const Vec2 local{p.x * c - p.y * s, p.x * s + p.y * c};
            if (std::abs(local.x) < half.x && std::abs(local.y) < half.y) return false;
        }
    }
    return true;
}

}  // namespace

// Lower scores are better: a park 300 m away scores 40 against the wanted 260, while an open lot
// at exactly 260 scores its penalty of 120. A lot therefore wins only when it fits the distance
// more than 120 m better than the parks do.
std::vector<Vec3> shipCrashSites(const city::CityLayout& layout, Vec3 from, float distance) {
    std::vector<std::pair<float, Vec3>> scored;
    auto consider = [&](Vec2 c, float penalty) {
        const float d = glm::length(Vec2(c.x - from.x, c.y - from.z));
        scored.push_back({std::abs(d - distance) + penalty, {c.x, 0, c.y}});
    };
    for (const city::Block& b : layout.blocks)
        if (b.park) consider(b.lot.center(), 0.f);
    for (const city::OpenLot& lot : layout.openLots)
        if (std::min(lot.area.size().x, lot.area.size().y) > 20.f) consider(lot.area.center(), 120.f);
    if (scored.empty())
        for (const city::Crossing& c : layout.crossings) consider(c.area().center(), 0.f);
    // The list is never returned empty; planShipApproach takes its front() without asking.
    if (scored.empty()) scored.push_back({0.f, from + Vec3(distance, 0, 0)});
    // Stable, so sites with equal scores keep the layout's order and the same city gives the same
    // plan.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Vec3> out;
    for (const auto& [score, at] : scored) out.push_back(at);
    return out;
}

ShipApproach planShipApproach(const city::CityLayout& layout, Vec3 playerStart) {
    const std::vector<Vec3> sites = shipCrashSites(layout, playerStart);
    // Attached to no object; it only supplies flightHeight for the slope being tried.
    SpaceShipFlight flight;
    // Steeper dives only where no gentler one finds a way between the towers.
    for (float slope : {24.f, 32.f, 40.f}) {
        flight.glideSlope = slope;
        // Slope is the outer loop, so a gentle way into the twelfth site is preferred to a steep
        // way into the first. The cap bounds the search at 3 x 12 x 48 path tests.
        for (size_t si = 0; si < std::min<size_t>(sites.size(), 12); ++si) {
            const Vec3 site = sites[si];
            Vec2 toStart{playerStart.x - site.x, playerStart.z - site.z};
            // Within a metre of the start there is no usable direction to normalise, so a fixed
            // one stands in.
            toStart = glm::length(toStart) > 1.f ? glm::normalize(toStart) : Vec2(0, -1);
            const float baseAngle = std::atan2(toStart.y, toStart.x);
            for (int i = 0; i < 48; ++i) {
                // 0, +7.5, -7.5, +15, ... degrees from the start's direction.
                const float turn =
                    glm::radians(7.5f) * static_cast<float>((i + 1) / 2) * (i % 2 ? 1.f : -1.f);
                // The 48 turns cover the full circle: i = 46 gives -172.5 degrees and i = 47 gives
                // +180.
                const Vec2 d{std::cos(baseAngle + turn), std::sin(baseAngle + turn)};
                if (approachClear(layout, flight, site, d, 700.f)) return {site, {d.x, 0, d.y}, slope, true};
            }
        }
    }
    const Vec3 site = sites.front();
    Vec3 back = playerStart - site;
    back.y = 0;
    return {site, glm::length(back) > 1.f ? glm::normalize(back) : Vec3(0, 0, -1), 40.f, false};
}

engine::GameObject* addSpaceShips(const city::CityLayout& layout, engine::GameObject& cityRoot,
                                  Vec3 playerStart) {
    for (engine::Transform* c : cityRoot.transform().children())
        if (c->gameObject().name() == "Ground" || c->gameObject().name() == "Pavement") tagTerrain(*c);

    // The play area's edge, well outside the city: ships that reach it leave the scene.
    const Vec2 lo = layout.bounds.min - Vec2(250.f), hi = layout.bounds.max + Vec2(250.f);
    // Here y is world z, as in the layout's own bounds.
    const Vec2 mid = (lo + hi) * 0.5f, span = hi - lo;
    auto* borders = engine::GameObject::create("Borders");
    constexpr float kHeight = 800.f, kThick = 20.f;
    // Centred at half height, so each wall reaches from the ground to 800 m, well above both
    // ships' starting heights.
    addBorder(borders, {lo.x, kHeight / 2, mid.y}, {kThick, kHeight, span.y});
    addBorder(borders, {hi.x, kHeight / 2, mid.y}, {kThick, kHeight, span.y});
    addBorder(borders, {mid.x, kHeight / 2, lo.y}, {span.x, kHeight, kThick});
    addBorder(borders, {mid.x, kHeight / 2, hi.y}, {span.x, kHeight, kThick});

    engine::World& world = cityRoot.world();
    const engine::Prefab ship = makeSpaceShipPrefab();
    const ShipApproach plan = planShipApproach(layout, playerStart);
    if (!plan.clear)
        engine::Log::error("Space ship: no clear way down between the towers; it may land on a roof");
    const Vec3 site = plan.site;
    Vec3 from = site + plan.outwards * 720.f;
    // Keeps the start 60 m inside the edge. The walls are 20 m thick and centred on it, so 50 m
    // remain to the inner face and the ship does not begin inside a border trigger.
    from.x = std::clamp(from.x, lo.x + 60.f, hi.x - 60.f);
    from.z = std::clamp(from.z, lo.y + 60.f, hi.y - 60.f);
    from.y = 150.f;
    // The start height is left out of the direction, so for a site at height 0 the ship begins
    // level instead of nose down.
    engine::GameObject* crasher = world.instantiate(
        ship, from, glm::quatLookAtLH(glm::normalize(site - Vec3(from.x, 0, from.z)), engine::kUp));
    auto* flight = crasher->getComponent<SpaceShipFlight>();
    flight->target = site;
    // The way was tested for this slope only; another value would fly a path that nothing has
    // checked against the buildings.
    flight->glideSlope = plan.glideSlope;

    // A second one crosses high over the city and is gone at the far border.
    const Vec3 passFrom{lo.x + 60.f, 230.f, mid.y + span.y * 0.15f};
    engine::GameObject* passer =
        world.instantiate(ship, passFrom, glm::quatLookAtLH(engine::kRight, engine::kUp));
    passer->setName("SpaceShip Passing");
    auto* pass = passer->getComponent<SpaceShipFlight>();
    // With no descent there is no target to set; the ship starts near the low X border and heads
    // along +X to the opposite one.
    pass->descend = false;
    pass->heading = engine::kRight;
    pass->cruiseSpeed = 55.f;
    return crasher;
}

}  // namespace scenes
