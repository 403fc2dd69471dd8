/*
 * Turns layout records into merged meshes for buildings, pavements, open lots and lamps, and works
 * out the rectangles of lane markings and crosswalk stripes. The mesh builders collect parts that
 * point to a few simple shapes, each with a transform, a submesh number and an optional tint, and
 * merge them in one go at the end. City geometry is made relative to a given origin, while lamps
 * are built around their own foot. Random details come from generators seeded by the input, so the
 * order of the draws is part of the result.
 */
#include "city/CityMeshes.h"

#include <algorithm>
#include <cmath>

#include "city/Facades.h"
#include "engine/base/Random.h"
#include "engine/render/MeshGen.h"

namespace city {
namespace {

using engine::Color;
using engine::Mat4;
using engine::Mesh;
using engine::MeshGen;
using engine::MeshPart;
using engine::Vec2;
using engine::Vec3;

const Color kAsphalt{0.17f, 0.17f, 0.19f};
const Color kMarking{0.92f, 0.92f, 0.88f};
const Color kKerb{0.66f, 0.66f, 0.63f};
const Color kParkGrass{0.30f, 0.52f, 0.22f};
const Color kTrunk{0.36f, 0.25f, 0.16f};
const Color kCrowns[] = {{0.20f, 0.42f, 0.16f}, {0.26f, 0.48f, 0.18f}, {0.17f, 0.36f, 0.20f}};

// The scale applies first and the move second, so `size` is measured along the box's own axes. For
// the flat unit quad the Y scale is simply 1.
Mat4 placeBox(Vec3 center, Vec3 size) {
    return glm::scale(glm::translate(Mat4(1.f), center), size);
}

// Needs a positive extent on both axes, so empty and inverted rectangles are rejected.
bool usable(const Rect& r) {
    const Vec2 s = r.size();
    return s.x > 0.f && s.y > 0.f;
}

// The sides of a unit box: the box without the faces whose normal is vertical.
Mesh sidesOf(const Mesh& box) {
    Mesh out;
    out.name = "WindowRing";
    // Maps each old vertex to its new index, with -1 for one not copied yet, so vertices shared by
    // two triangles stay shared.
    std::vector<int> remap(box.positions.size(), -1);
    for (size_t i = 0; i + 2 < box.indices.size(); i += 3) {
        // Testing one vertex is enough as long as the three vertices of a triangle carry the same
        // face normal, as on a flat-shaded box.
        if (std::abs(box.normals[box.indices[i]].y) > 0.5f) continue;
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t v = box.indices[i + k];
            if (remap[v] < 0) {
                remap[v] = static_cast<int>(out.positions.size());
                out.positions.push_back(box.positions[v]);
                out.normals.push_back(box.normals[v]);
                out.uvs.push_back(box.uvs[v]);
            }
            out.indices.push_back(static_cast<uint32_t>(remap[v]));
        }
    }
    out.finish();
    return out;
}

Color shade(Color c, float s) {
    return {c.r * s, c.g * s, c.b * s, 1.f};
}

// Roof slabs, parapets, plant on the roofs and the shops' awnings: everything of a building that is
// not its facade, in the wall material, tinted.
void addRoofsAndAwnings(const Building& b, const std::vector<BuildingTier>& tiers, const Mat4& frame,
                        float shopHeight, const Mesh& box, const Mesh& quad, const Mesh& drum,
                        std::vector<MeshPart>& parts) {
    static const Color kAwnings[] = {{0.75f, 0.16f, 0.14f}, {0.14f, 0.45f, 0.26f}, {0.16f, 0.3f, 0.62f},
                                     {0.86f, 0.55f, 0.12f}, {0.45f, 0.2f, 0.45f},  {0.9f, 0.9f, 0.86f}};
    // One generator feeds the roof plant and then the awnings, so adding, removing or moving a
    // draw changes everything that follows it for the same building.
    engine::Random rng(b.windowsSeed ^ 0x900Full);
    // Mixes 35% of the wall colour with grey: a channel of 1 gives 0.62 and a channel of 0 gives
    // 0.27 (0.28 for blue), so roofs stay muted whatever the wall colour.
    const Color roof{b.color.r * 0.35f + 0.27f, b.color.g * 0.35f + 0.27f, b.color.b * 0.35f + 0.28f, 1.f};
    const Color rim = shade(b.color, 0.8f);
    constexpr float kParapet = 0.7f, kRim = 0.3f;
    for (size_t ti = 0; ti < tiers.size(); ++ti) {
        const BuildingTier& t = tiers[ti];
        const float top = t.center.y + t.size.y * 0.5f;
        parts.push_back(
            {&quad, frame * placeBox({t.center.x, top, t.center.z}, {t.size.x, 1, t.size.z}), 0, roof});
        // Distance from the tier's centre to the middle of the parapet, chosen so that its outer
        // face is flush with the wall. A tier 20 wide gives 9.85, and the 0.3 thick rim spans 9.7
        // to 10.
        const float px = t.size.x * 0.5f - kRim * 0.5f, pz = t.size.z * 0.5f - kRim * 0.5f;
        const float py = top + kParapet * 0.5f;
        parts.push_back(
            {&box, frame * placeBox({t.center.x, py, t.center.z + pz}, {t.size.x, kParapet, kRim}), 0, rim});
        parts.push_back(
            {&box, frame * placeBox({t.center.x, py, t.center.z - pz}, {t.size.x, kParapet, kRim}), 0, rim});
        // The two side pieces are shorter by one rim at each end, so they fit between the front
        // and back pieces without overlapping at the corners.
        parts.push_back(
            {&box, frame * placeBox({t.center.x + px, py, t.center.z}, {kRim, kParapet, t.size.z - 2 * kRim}),
             0, rim});
        parts.push_back(
            {&box, frame * placeBox({t.center.x - px, py, t.center.z}, {kRim, kParapet, t.size.z - 2 * kRim}),
             0, rim});
        if (ti + 1 != tiers.size()) continue;
        // The top roof carries the plant: air-conditioning boxes, a stair house, a water tank or a mast.
        const Vec2 room{t.size.x * 0.5f - 2.f, t.size.z * 0.5f - 2.f};
        // `room` holds half extents after a margin of 2 on each side, so a roof less than 6 across
        // in either direction gets no plant. The awnings below are still added.
        if (room.x < 1.f || room.y < 1.f) continue;
        // Picks a centre that keeps the whole footprint inside `room`. With room.x = 4 and a stair
        // house 3 wide, the offset lies within 2.5 of the middle; a footprint too big for the room
        // is clamped to offset 0 and ends up centred.
        auto spot = [&](Vec2 footprint) {
            const Vec2 r = glm::max(room - footprint * 0.5f, Vec2{0.f});
            return Vec2{t.center.x + rng.range(-r.x, r.x), t.center.z + rng.range(-r.y, r.y)};
        };
        const int units = rng.range(1, 4);
        for (int k = 0; k < units; ++k) {
            const Vec3 size{rng.range(1.f, 2.2f), rng.range(0.8f, 1.4f), rng.range(1.2f, 2.6f)};
            const Vec2 at = spot({size.x, size.z});
            parts.push_back({&box, frame * placeBox({at.x, top + size.y * 0.5f, at.y}, size), 0,
                             Color{0.62f, 0.63f, 0.64f, 1.f}});
        }
        if (b.style != BuildingStyle::Tower) {
            const Vec3 stairs{3.f, 2.6f, 3.4f};
            const Vec2 at = spot({stairs.x, stairs.z});
            parts.push_back({&box, frame * placeBox({at.x, top + stairs.y * 0.5f, at.y}, stairs), 0, rim});
        }
        if (b.style == BuildingStyle::FlatRoof && rng.value() < 0.5f) {
            // The tank is 2.2 high and centred 1.8 above the roof, so it spans 0.7 to 2.9 and
            // rests on the two supports, which are 0.7 high.
            const Vec2 at = spot({2.6f, 2.6f});
            parts.push_back({&drum, frame * placeBox({at.x, top + 1.8f, at.y}, {2.4f, 2.2f, 2.4f}), 0,
                             Color{0.45f, 0.36f, 0.28f, 1.f}});
            for (float dx : {-0.8f, 0.8f})
                parts.push_back({&box, frame * placeBox({at.x + dx, top + 0.35f, at.y}, {0.2f, 0.7f, 1.8f}),
                                 0, Color{0.3f, 0.3f, 0.3f, 1.f}});
        }
        if (b.style == BuildingStyle::Tower)
            parts.push_back({&drum,
                             frame * placeBox({t.center.x, top + 4.f, t.center.z}, {0.25f, 8.f, 0.25f}), 0,
                             Color{0.7f, 0.7f, 0.72f, 1.f}});
    }
    // The height stays 0 when the building was made without windows, so plain buildings get no
    // awnings.
    if (shopHeight <= 0.f) return;
    // Awnings over the shop windows on the street side, one per shop, each its own colour.
    const BuildingTier& ground = tiers.front();
    const float width = ground.size.x, front = ground.center.z + ground.size.z * 0.5f;
    // One shop for each full 9 of width, but at least one: a front of 25 gives two shops, each
    // 12.5 wide, centred at -6.25 and +6.25.
    const int shops = std::max(1, static_cast<int>(width / 9.f));
    const float each = width / static_cast<float>(shops);
    for (int k = 0; k < shops; ++k) {
        if (rng.value() < 0.25f) continue;
        const float x = ground.center.x - width * 0.5f + each * (static_cast<float>(k) + 0.5f);
        // The upper bound has to be exclusive here: 0 to 5 are the valid indices of the six
        // colours.
        const Color c = kAwnings[rng.range(0, 6)];
        // The slab is scaled first, then tilted, then moved, so it stays a true box. Its half
        // depth of 0.75 covers about 0.70 once tilted, which matches the 0.7 offset and brings the
        // inner edge to the wall.
        Mat4 m = frame * glm::translate(Mat4(1.f), Vec3{x, shopHeight * 0.86f, front + 0.7f});
        m = glm::rotate(m, -0.35f, Vec3{1, 0, 0});
        parts.push_back({&box, m * glm::scale(Mat4(1.f), Vec3{each * 0.8f, 0.12f, 1.5f}), 0, c});
    }
}

}  // namespace

// Tiers are listed from the ground up, in the building's own frame with y = 0 at its foot. The
// list is never empty, and addRoofsAndAwnings relies on the order: the first tier carries the
// shops and the last one the roof plant.
std::vector<BuildingTier> buildingTiers(const Building& b) {
    const float w = b.size.x, h = b.size.y, d = b.size.z;
    switch (b.style) {
        case BuildingStyle::Stepped: {
            // The upper part steps back from the front (local +Z) and still covers the centre.
            const float base = h * 0.6f, upper = h - base;
            const float keep = 0.65f;
            // Moves the upper part back by a quarter of the depth it gives up. For a depth of 20
            // it is 13 deep and shifted by 1.75, which leaves a terrace of 5.25 in front and 1.75
            // behind.
            const float back = d * (1.f - keep) * 0.25f;
            return {{{0, base * 0.5f, 0}, {w, base, d}},
                    {{0, base + upper * 0.5f, -back}, {w * keep, upper, d * keep}}};
        }
        case BuildingStyle::Tower: {
            // A plant room on the roof.
            const float crown = std::min(6.f, h * 0.08f), shaft = h - crown;
            return {{{0, shaft * 0.5f, 0}, {w, shaft, d}},
                    {{0, shaft + crown * 0.5f, 0}, {w * 0.5f, crown, d * 0.5f}}};
        }
        case BuildingStyle::FlatRoof:
            break;
    }
    // A single box of full size, also reached by a style value that none of the cases names.
    return {{{0, h * 0.5f, 0}, b.size}};
}

// Uses only x and z of the centre: the tiers already measure height from the ground, so adding
// center.y would lift them by half the building. The yaw turns the tiers about the vertical axis
// before they are moved.
Mat4 buildingFrame(const Building& b) {
    const Mat4 at = glm::translate(Mat4(1.f), Vec3{b.center.x, 0, b.center.z});
    return glm::rotate(at, b.yaw, engine::kUp);
}

// wallRing_ is cut from unitBox_, so unitBox_ has to be declared before it in the class: members
// are initialised in declaration order, not in the order of this list.
CityMeshes::CityMeshes()
    : unitBox_(MeshGen::box(Vec3{1})),
      unitQuad_(MeshGen::plane(1, 1, 1)),
      wallRing_(sidesOf(unitBox_)),
      drum_(MeshGen::cylinder(0.5f, 1.f, 10)),
      trunk_(MeshGen::cylinder(0.5f, 1.f, 6)),
      crown_(MeshGen::sphere(1.f, 4, 7)) {}

Mesh CityMeshes::buildings(std::span<const Building* const> buildings, Vec3 origin, bool windows) const {
    std::vector<MeshPart> parts;
    Mesh facades;
    // Applied to the left of the building's frame, so the origin is taken off after the yaw and
    // stays in city axes.
    const Mat4 toLocal = glm::translate(Mat4(1.f), -origin);
    for (const Building* b : buildings) {
        const Mat4 frame = toLocal * buildingFrame(*b);
        const std::vector<BuildingTier> tiers = buildingTiers(*b);
        float shopHeight = 0.f;
        // With windows, the walls go to `facades` and the returned shop height places the awnings.
        // Without them, tinted rings stand in for the walls; they need no top because
        // addRoofsAndAwnings lays a slab on every tier.
        if (windows) {
            shopHeight = appendFacade(*b, tiers, frame, facades);
        } else {
            for (const BuildingTier& t : tiers)
                parts.push_back({&wallRing_, frame * placeBox(t.center, t.size), 0, b->color});
        }
        addRoofsAndAwnings(*b, tiers, frame, shopHeight, unitBox_, unitQuad_, drum_, parts);
    }
    facades.finish();
    // The facades were given `frame` when they were appended, hence the identity here. The part
    // holds a pointer to the local mesh, so the merge must happen while `facades` is still alive.
    if (!facades.indices.empty()) parts.push_back({&facades, Mat4(1.f), 1, std::nullopt});
    Mesh m = MeshGen::merge(parts);
    // Two submeshes even without windows, so the renderer's two materials always line up.
    while (m.submeshes.size() < 2) m.submeshes.push_back({static_cast<uint32_t>(m.indices.size()), 0});
    m.name = "Buildings";
    return m;
}

// `road` may be null when there is no asphalt to draw, and rectangles without area are skipped.
// The heights rise from asphalt to markings through separate constants, so the layers do not share
// a plane.
Mesh CityMeshes::pavement(const Rect* road, std::span<const Rect> markings, std::span<const Rect> kerbs,
                          float kerbHeight, Vec3 origin) const {
    std::vector<MeshPart> parts;
    auto flat = [&](const Rect& r, float y, Color tint) {
        if (!usable(r)) return;
        const Vec2 c = r.center(), s = r.size();
        parts.push_back({&unitQuad_, placeBox(Vec3{c.x, y, c.y} - origin, {s.x, 1, s.y}), 0, tint});
    };
    if (road) flat(*road, kAsphaltY, kAsphalt);
    for (const Rect& r : markings) flat(r, kMarkingY, kMarking);
    for (const Rect& r : kerbs) {
        // Without a kerb height the strips become flat quads at lot level. Otherwise each is a box
        // standing on y = 0 with its top at kerbHeight.
        if (kerbHeight <= 0.f) {
            flat(r, kLotY, kKerb);
        } else if (usable(r)) {
            const Vec2 c = r.center(), s = r.size();
            parts.push_back({&unitBox_,
                             placeBox(Vec3{c.x, kerbHeight * 0.5f, c.y} - origin, {s.x, kerbHeight, s.y}), 0,
                             kKerb});
        }
    }
    Mesh m = MeshGen::merge(parts);
    m.name = "Pavement";
    return m;
}

namespace {
constexpr float kBayWidth = 2.7f, kBayDepth = 5.2f, kLotMargin = 0.8f;
// Park paths and bay lines over the lots, 2 cm up like the lane markings over the asphalt, so they
// do not fight the lot in the depth buffer far away. The crossing paths share one colour and height.
constexpr float kOverLotY = kLotY + 0.02f;
const Color kPaints[] = {{0.7f, 0.1f, 0.1f},  {0.12f, 0.25f, 0.6f}, {0.85f, 0.85f, 0.82f},
                         {0.1f, 0.1f, 0.11f}, {0.5f, 0.52f, 0.55f}, {0.15f, 0.4f, 0.22f},
                         {0.85f, 0.6f, 0.1f}, {0.35f, 0.2f, 0.12f}};
const Color kLotAsphalt{0.27f, 0.27f, 0.29f};
const Color kPath{0.66f, 0.6f, 0.5f};
const Color kWood{0.45f, 0.3f, 0.18f};
const Color kIron{0.15f, 0.15f, 0.16f};

// The bays of a car park: one row along each long side, nose to the middle, when there is room for
// an aisle; a single row otherwise.
struct Bays {
    bool alongX = true;                         // rows run along X: the cars point along Z
    std::vector<std::pair<Vec2, float>> slots;  // centre, heading along the cars' axis
};
// Both the painted lines in openLots and the cars from carParkCars take their places from here, so
// the two agree for the same area. An area too small for a row gives no slots.
Bays baysOf(const Rect& area) {
    Bays b;
    const Vec2 s = area.size();
    b.alongX = s.x >= s.y;
    const float rowLength = b.alongX ? s.x : s.y, depth = b.alongX ? s.y : s.x;
    // Whole bays only, with the remainder split evenly between both ends. A row of 30 has 28.4
    // usable, which holds 10 bays, and the first centre lies at 1.5 + 1.35 = 2.85.
    const int perRow = static_cast<int>((rowLength - 2 * kLotMargin) / kBayWidth);
    // Two rows need a depth of 15.4 and one row needs 6.2. At exactly 15.4 the two rows and their
    // margins leave an aisle of 3.4.
    const int rows = depth >= 2 * kBayDepth + 5.f ? 2 : depth >= kBayDepth + 1.f ? 1 : 0;
    const float first = (rowLength - static_cast<float>(perRow) * kBayWidth) * 0.5f + kBayWidth * 0.5f;
    for (int row = 0; row < rows; ++row) {
        // Row 0 lies along the min edge and points in the positive direction, row 1 along the max
        // edge and points back, so both face the middle.
        const float across = row == 0 ? kLotMargin + kBayDepth * 0.5f : depth - kLotMargin - kBayDepth * 0.5f;
        const float heading = row == 0 ? 1.f : -1.f;
        for (int k = 0; k < perRow; ++k) {
            const float along = first + static_cast<float>(k) * kBayWidth;
            const Vec2 c = b.alongX ? Vec2{area.min.x + along, area.min.y + across}
                                    : Vec2{area.min.x + across, area.min.y + along};
            b.slots.push_back({c, heading});
        }
    }
    return b;
}
}  // namespace

// The result depends only on the lot and the seed, so a caller can ask again and get the same
// cars. Parks and lots without area return an empty list.
std::vector<ParkedCar> carParkCars(const OpenLot& lot, uint64_t seed) {
    std::vector<ParkedCar> out;
    if (lot.kind != OpenLotKind::Empty || !usable(lot.area)) return out;
    engine::Random rng(seed);
    const Bays bays = baysOf(lot.area);
    for (const auto& [c, heading] : bays.slots) {
        // Fills about 65% of the bays. The paint is drawn only for a filled bay, so this threshold
        // also affects every later draw.
        if (rng.value() > 0.65f) continue;
        // Cars point across the rows (rows along X: cars along Z).
        out.push_back({Vec3{c.x, 0, c.y}, !bays.alongX, heading, kPaints[rng.range(0, 8)]});
    }
    return out;
}

// Draws the ground of each lot and what stands on it. Car parks get only their lines here: the
// cars come in through `parked` and are drawn whatever lots are passed, so they should come from
// carParkCars for the same lots.
Mesh CityMeshes::openLots(std::span<const OpenLot* const> lots, uint64_t seed, bool trees,
                          std::span<const ParkedCar> parked, Vec3 origin) const {
    constexpr float kTreeSpacing = 10.f, kTreeInset = 2.5f, kPathWidth = 2.2f;
    constexpr int kMaxTreesPerLot = 48;
    std::vector<MeshPart> parts;
    auto flat = [&](Vec2 c, Vec2 s, float y, Color tint) {
        parts.push_back({&unitQuad_, placeBox(Vec3{c.x, y, c.y} - origin, {s.x, 1, s.y}), 0, tint});
    };
    auto box = [&](Vec3 c, Vec3 s, Color tint) {
        parts.push_back({&unitBox_, placeBox(c - origin, s), 0, tint});
    };
    for (size_t i = 0; i < lots.size(); ++i) {
        const OpenLot& lot = *lots[i];
        if (!usable(lot.area)) continue;
        const bool park = lot.kind == OpenLotKind::Park;
        const Vec2 c = lot.area.center(), s = lot.area.size();
        flat(c, s, kLotY, park ? kParkGrass : kLotAsphalt);
        if (!park) {
            // Bay lines between the bays.
            const Bays bays = baysOf(lot.area);
            for (const auto& [at, heading] : bays.slots)
                for (float side : {-0.5f, 0.5f}) {
                    // A slot is the centre of its bay, so the lines lie half a bay width to either
                    // side of it, measured along the row.
                    const Vec2 off = bays.alongX ? Vec2{side * kBayWidth, 0} : Vec2{0, side * kBayWidth};
                    flat(at + off, bays.alongX ? Vec2{0.12f, kBayDepth} : Vec2{kBayDepth, 0.12f}, kOverLotY,
                         kMarking);
                }
            continue;
        }
        // Each lot has its own generator, so the draws in one park do not disturb the next. The
        // seed depends on the position in `lots`, so reordering the list changes the parks.
        engine::Random rng(seed ^ (0x9E3779B97F4A7C15ull * (i + 1)));
        // Paths crossing the park through its middle, benches beside them facing the path.
        const bool paths = s.x > 14.f && s.y > 14.f;
        if (paths) {
            flat(c, {s.x, kPathWidth}, kOverLotY, kPath);
            flat(c, {kPathWidth, s.y}, kOverLotY, kPath);
            for (int k = 0; k < 4; ++k) {
                // The first two benches stand beside the path along X and the other two beside the
                // path along Z, one on each side of the crossing.
                const bool onX = k < 2;
                const float sign = k % 2 == 0 ? 1.f : -1.f;
                // Keeps benches at least 3 from the crossing and 3 from the lot's edge: in a park
                // 30 long they stand between 3 and 12 from the middle.
                const float reach = (onX ? s.x : s.y) * 0.5f - 3.f;
                if (reach < 4.f) continue;
                const float along = sign * rng.range(3.f, reach);
                const float side = rng.value() < 0.5f ? -1.f : 1.f;
                // Puts the seat's centre 1.55 from the path's centre line. The path ends at 1.1
                // and the seat begins at 1.325, so the bench does not stand on the path.
                const float off = side * (kPathWidth * 0.5f + 0.45f);
                const Vec3 at = onX ? Vec3{c.x + along, 0, c.y + off} : Vec3{c.x + off, 0, c.y + along};
                const Vec3 seat = onX ? Vec3{1.6f, 0.08f, 0.45f} : Vec3{0.45f, 0.08f, 1.6f};
                const Vec3 back = onX ? Vec3{1.6f, 0.4f, 0.06f} : Vec3{0.06f, 0.4f, 1.6f};
                const Vec3 out = onX ? Vec3{0, 0, side} : Vec3{side, 0, 0};  // away from the path
                box(at + Vec3{0, 0.45f, 0}, seat, kWood);
                box(at + Vec3{0, 0.72f, 0} + out * 0.2f, back, kWood);
                for (float leg : {-0.7f, 0.7f}) {
                    const Vec3 l = onX ? Vec3{leg, 0, 0} : Vec3{0, 0, leg};
                    // The legs reach 0.42 while the seat's underside is at 0.41, so they end
                    // inside the seat and leave no gap.
                    box(at + l + Vec3{0, 0.21f, 0}, {0.07f, 0.42f, 0.07f}, kIron);
                }
            }
        }
        // Switches off trees alone; grass, paths and benches are already in `parts`.
        if (!trees) continue;
        // If a lot is under 5 across on either axis, `lo` exceeds `hi` there and its loop does not
        // run, so the clamp below always gets ordered bounds.
        const Vec2 lo = lot.area.min + Vec2{kTreeInset}, hi = lot.area.max - Vec2{kTreeInset};
        int planted = 0;
        for (float x = lo.x; x <= hi.x && planted < kMaxTreesPerLot; x += kTreeSpacing) {
            for (float z = lo.y; z <= hi.y && planted < kMaxTreesPerLot; z += kTreeSpacing) {
                if (rng.value() > 0.65f) continue;
                // Trees move by up to 3 from their grid point on each axis, so neighbours 10 apart
                // on an axis still keep at least 4 between them on it.
                const float jitter = kTreeSpacing * 0.3f;
                const Vec2 at =
                    glm::clamp(Vec2{x + rng.range(-jitter, jitter), z + rng.range(-jitter, jitter)}, lo, hi);
                const float scale = rng.range(0.8f, 1.3f);
                // Not on the paths.
                if (paths && (std::abs(at.x - c.x) < kPathWidth || std::abs(at.y - c.y) < kPathWidth))
                    continue;
                // Trees that get here stand at least 2.2 from both path centre lines, which is 1.1
                // beyond the path's edge. Only these count towards kMaxTreesPerLot.
                const float trunkHeight = 2.4f * scale;
                const Vec3 foot = Vec3{at.x, 0, at.y} - origin;
                parts.push_back({&trunk_,
                                 placeBox(foot + Vec3{0, trunkHeight * 0.5f, 0},
                                          {0.36f * scale, trunkHeight, 0.36f * scale}),
                                 0, kTrunk});
                // The crown shape has radius 1, so this is a radius. At scale 1 the trunk ends at
                // 2.4 and the crown spans about 1.72 to 5.46, which hides the trunk's top.
                const float crown = 1.7f * scale;
                parts.push_back({&crown_,
                                 placeBox(foot + Vec3{0, trunkHeight + crown * 0.7f, 0},
                                          Vec3{crown, crown * 1.1f, crown}),
                                 0, kCrowns[rng.range(0, 3)]});
                ++planted;
            }
        }
    }
    // Parked cars: a body, a glass house, wheels and lamps; headlights to the front.
    for (const ParkedCar& car : parked) {
        // The car is modelled with its front towards local +Z. A heading of +1 or -1 becomes a yaw
        // of plus or minus a quarter turn along X, and of 0 or a half turn along Z.
        const Mat4 frame = glm::rotate(
            glm::translate(Mat4(1.f), car.position - origin),
            car.alongX ? car.heading * glm::half_pi<float>() : (car.heading > 0 ? 0.f : glm::pi<float>()),
            engine::kUp);
        const Vec3 size = kParkedCarSize;
        // The body spans heights 0.35 to 0.97 and the glass house starts at 0.95, so the two
        // overlap slightly instead of meeting in one plane.
        parts.push_back({&unitBox_, frame * placeBox({0, 0.66f, 0}, {size.x, 0.62f, size.z}), 0, car.paint});
        parts.push_back({&unitBox_, frame * placeBox({0, 1.2f, -0.25f}, {size.x - 0.2f, 0.5f, 2.2f}), 0,
                         Color{0.1f, 0.12f, 0.15f, 1.f}});
        // The drum's axis is vertical, so it is scaled to diameter 0.64 and width 0.22 first and
        // then laid across the car. The centre height of 0.32 equals the radius, so the wheels
        // touch the ground.
        for (float x : {-0.8f, 0.8f})
            for (float z : {-1.3f, 1.3f})
                parts.push_back({&drum_,
                                 frame *
                                     glm::rotate(glm::translate(Mat4(1.f), Vec3{x, 0.32f, z}),
                                                 glm::half_pi<float>(), Vec3{0, 0, 1}) *
                                     glm::scale(Mat4(1.f), Vec3{0.64f, 0.22f, 0.64f}),
                                 0, Color{0.08f, 0.08f, 0.08f, 1.f}});
        // The lamp boxes are 0.04 deep and centred on the end faces of the body, so half of each
        // sticks out and its face is not coplanar with the paint.
        for (float x : {-0.62f, 0.62f}) {
            parts.push_back({&unitBox_, frame * placeBox({x, 0.75f, size.z * 0.5f}, {0.36f, 0.14f, 0.04f}), 0,
                             Color{0.95f, 0.95f, 0.88f, 1.f}});
            parts.push_back({&unitBox_, frame * placeBox({x, 0.78f, -size.z * 0.5f}, {0.34f, 0.12f, 0.04f}),
                             0, Color{0.7f, 0.05f, 0.05f, 1.f}});
        }
    }
    Mesh m = MeshGen::merge(parts);
    m.name = "OpenLots";
    return m;
}

// The foot is at the origin and the arm reaches along +Z, so turning the object by the lamp's yaw
// points the arm the right way. The head's underside lies exactly at lightHeight. Post and arm go
// to submesh 0 and the head to submesh 1, the order of CityMaker::lampMaterials.
Mesh CityMeshes::poleLamp(float lightHeight) {
    const Mesh post = MeshGen::cylinder(0.08f, lightHeight + 0.15f, 8);
    const Mesh arm = MeshGen::box({0.07f, 0.07f, kPoleArmLength});
    const Mesh head = MeshGen::box({0.3f, 0.12f, 0.55f});
    const MeshPart parts[] = {
        {&post, glm::translate(Mat4(1.f), Vec3{0, (lightHeight + 0.15f) * 0.5f, 0}), 0, std::nullopt},
        {&arm, glm::translate(Mat4(1.f), Vec3{0, lightHeight + 0.1f, kPoleArmLength * 0.5f}), 0,
         std::nullopt},
        {&head, glm::translate(Mat4(1.f), Vec3{0, lightHeight + 0.06f, kPoleArmLength}), 1, std::nullopt},
    };
    Mesh m = MeshGen::merge(parts);
    m.name = "PoleLamp";
    return m;
}

Mesh CityMeshes::spotLamp(float lightHeight) {
    const Mesh post = MeshGen::cylinder(0.12f, lightHeight, 8);
    const Mesh head = MeshGen::box({0.45f, 0.35f, 0.35f});
    const MeshPart parts[] = {
        {&post, glm::translate(Mat4(1.f), Vec3{0, lightHeight * 0.5f, 0}), 0, std::nullopt},
        {&head, glm::translate(Mat4(1.f), Vec3{0, lightHeight, 0.2f}), 1, std::nullopt},
    };
    Mesh m = MeshGen::merge(parts);
    m.name = "SpotLamp";
    return m;
}

namespace {
// Axis-aligned rectangle between two ground points given as (along, across) offsets from `base`.
Rect span(Vec3 base, Vec3 along, Vec3 across, float a0, float a1, float c0, float c1) {
    // The two points are opposite corners, and min and max sort them because a direction may point
    // to the negative side. Both directions must run along the axes, otherwise the result is only
    // the bounding box.
    const Vec3 p = base + along * a0 + across * c0, q = base + along * a1 + across * c1;
    return {{std::min(p.x, q.x), std::min(p.z, q.z)}, {std::max(p.x, q.x), std::max(p.z, q.z)}};
}
}  // namespace

// Returns the dashed lines between lanes and one stop line for each direction, in city
// coordinates. A street no longer than 4, or a lane width that is not positive, gives no markings.
std::vector<Rect> laneMarkings(const Street& s, float laneWidth) {
    constexpr float kLine = 0.15f, kDash = 3.f, kPeriod = 9.f, kEndGap = 2.f;
    constexpr float kStop = 0.4f, kStopFromEnd = 1.f;
    std::vector<Rect> out;
    const float length = s.length();
    if (!(length > 2 * kEndGap) || !(laneWidth > 0.f)) return out;
    const Vec3 dir = s.direction();
    // For a street running towards +Z this is +X.
    const Vec3 right{dir.z, 0, -dir.x};  // forward lanes (start -> end) lie on this side
    const int lanes = std::max(1, s.lanesPerDirection);
    // Covers the centre line and the dividers on both sides but not the outer edges. One lane each
    // way gives just k = 0; two lanes give -1, 0 and 1.
    for (int k = -(lanes - 1); k <= lanes - 1; ++k) {
        const float at = static_cast<float>(k) * laneWidth;
        // Only whole dashes are painted. For a length of 30 they start at 2, 11 and 20; the next
        // would start at 29 and run past 28.
        for (float t = kEndGap; t + kDash <= length - kEndGap; t += kPeriod)
            out.push_back(span(s.start, dir, right, t, t + kDash, at - kLine * 0.5f, at + kLine * 0.5f));
    }
    // Stop lines end 0.2 inside the street's edge and begin 0.1 from its centre line. Each covers
    // only the half whose traffic arrives at that end: forward lanes at the end of the street, the
    // others at its start.
    const float half = s.width * 0.5f - 0.2f;
    out.push_back(
        span(s.start, dir, right, length - kStopFromEnd - kStop, length - kStopFromEnd, 0.1f, half));
    out.push_back(span(s.start, dir, right, kStopFromEnd, kStopFromEnd + kStop, -half, -0.1f));
    return out;
}

std::vector<Rect> crosswalkStripes(const Crosswalk& w) {
    constexpr float kStripe = 0.5f, kPitch = 1.f, kMargin = 0.3f, kKerbGap = 0.3f;
    std::vector<Rect> out;
    const float length = w.length(), half = w.halfWidth - kMargin;
    // There must be room for one stripe between the two kerb gaps, so a length of 1.1 or less
    // gives none. Written as negated tests so that NaN is turned away as well.
    if (!(length > 2.f * kKerbGap + kStripe) || !(half > 0.25f)) return out;
    const Vec3 across = w.across();
    const Vec3 along{-across.z, 0, across.x};
    // The last stripe needs no gap after it, so one gap is added before dividing. A length of 8
    // gives 7 stripes covering 6.5, and the first starts at 0.75, which centres the pattern.
    const int count = static_cast<int>((length - 2.f * kKerbGap + (kPitch - kStripe)) / kPitch);
    const float painted = static_cast<float>(count) * kPitch - (kPitch - kStripe);
    const float first = (length - painted) * 0.5f;
    for (int k = 0; k < count; ++k) {
        const float at = first + static_cast<float>(k) * kPitch;
        // The first direction passed to `span` is the walking direction here, so the stripes
        // follow one another from kerb to kerb and each is long in the direction of traffic.
        out.push_back(span(w.a, across, along, at, at + kStripe, -half, half));
    }
    return out;
}

}  // namespace city
