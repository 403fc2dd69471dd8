/*
 * Builds a complete city plan as plain data from one set of parameters. generateCity clamps the
 * parameters, derives a Grid from them and fills one CityLayout through a chain of passes that
 * append records. The street pass comes first, because sidewalks, crosswalks, lamps and the lane
 * graph read the streets or crossings it stores; spawn points then need the finished lane graph.
 * Records refer to each other by list index, so the order of appending is part of the result.
 * Random draws serve only the block contents and the district palettes, each from a stream seeded
 * per cell.
 */
#include "city/CityGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "engine/base/Log.h"
#include "engine/base/Random.h"

namespace city {
namespace {

using engine::Vec2;
using engine::Vec3;

constexpr float kPi = std::numbers::pi_v<float>;
// Index into cityPalettes(). It is also the upper bound of the district draw in layBlocks, so the
// palettes meant for districts have to stand before it.
constexpr int kGlassPalette = 4;  // towers prefer it; districts use the others
// Side, in blocks, of the square that shares one palette.
constexpr int kDistrictBlocks = 3;

// The values go into cellSeed, so changing one gives every existing seed a different city.
enum Salt : uint64_t { kSaltBlock = 1, kSaltDistrict = 2 };

// Each step can be undone (xor with a shifted copy, multiplication by an odd number), so different
// inputs always give different outputs. cellSeed relies on this to keep neighbouring cells apart.
uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Seed of an independent stream for one grid cell, so that each block's contents depend only on the
// city seed and the cell, not on how much randomness other blocks used.
uint64_t cellSeed(uint64_t seed, int x, int z, Salt salt) {
    uint64_t h = mix64(seed ^ 0xA0761D6478BD642Full);
    // x and z go in through separate rounds, so cells (1, 2) and (2, 1) do not simply cancel out
    // to the same seed. The cast to 32 bits first keeps a negative index from being sign-extended.
    h = mix64(h ^ static_cast<uint64_t>(static_cast<uint32_t>(x)) * 0xE7037ED1A0B428DBull);
    h = mix64(h ^ static_cast<uint64_t>(static_cast<uint32_t>(z)) * 0x8EBC6AF09C88C6E3ull);
    // The salt separates streams that share a cell: block (0, 0) and district (0, 0) get different
    // seeds.
    return mix64(h ^ salt * 0x589965CC75374CC3ull);
}

// Uses up one draw whatever p is, so changing a probability does not by itself shift the draws
// that follow.
bool chance(engine::Random& rng, float p) {
    return rng.value() < p;
}

// Both limits are allowed values. NaN fails both comparisons, so it gets past the early return and
// becomes the fallback, while an infinity becomes the nearer limit: a blockSize of +inf turns into
// 1000, a NaN into the default.
template <typename T>
void clampField(T& value, T lo, T hi, T fallback, const char* name) {
    if (value >= lo && value <= hi) return;
    const T fixed = value != value ? fallback : std::clamp(value, lo, hi);  // NaN compares unequal
    char line[160];
    std::snprintf(line, sizeof line, "generateCity: %s %g out of range [%g, %g]; using %g", name,
                  static_cast<double>(value), static_cast<double>(lo), static_cast<double>(hi),
                  static_cast<double>(fixed));
    engine::Log::error(line);
    value = fixed;
}

// Later passes count on these limits: lampSpacing is a divisor, and a blockSize of at least 30
// leaves splitParcels an area of at least 28 m a side. The seed is not checked, as any value
// works.
CityParams clampParams(CityParams p) {
    const CityParams d;
    clampField(p.blocksX, 1, 64, d.blocksX, "blocksX");
    clampField(p.blocksZ, 1, 64, d.blocksZ, "blocksZ");
    clampField(p.blockSize, 30.f, 1000.f, d.blockSize, "blockSize");
    clampField(p.laneWidth, 2.5f, 6.f, d.laneWidth, "laneWidth");
    clampField(p.lanesPerDirection, 1, 4, d.lanesPerDirection, "lanesPerDirection");
    clampField(p.sidewalkWidth, 1.f, 10.f, d.sidewalkWidth, "sidewalkWidth");
    clampField(p.lampSpacing, 5.f, 500.f, d.lampSpacing, "lampSpacing");
    clampField(p.poleLightHeight, 2.f, 30.f, d.poleLightHeight, "poleLightHeight");
    clampField(p.spotLightHeight, 2.f, 30.f, d.spotLightHeight, "spotLightHeight");
    clampField(p.groundMargin, 0.f, 5000.f, d.groundMargin, "groundMargin");
    return p;
}

// In a Rect, y stands for world z, so south and north move min.y and max.y. Nothing stops the
// margins from exceeding the size, so callers must leave enough room.
Rect shrink(const Rect& r, float west, float east, float south, float north) {
    return {{r.min.x + west, r.min.y + south}, {r.max.x - east, r.max.y - north}};
}
Rect shrink(const Rect& r, float by) {
    return shrink(r, by, by, by, by);
}

// Grid geometry shared by the passes below.
struct Grid {
    CityParams p;
    float road = 0;      // kerb to kerb
    float corridor = 0;  // road plus both sidewalks; also the side of a crossing
    float pitch = 0;     // distance between neighbouring grid lines
    // Outer size of the city, including the full corridors of the outer ring.
    Vec2 span{0};
    Vec2 origin{0};  // grid line 0 on each axis

    // With one 3 m lane each way, 2 m sidewalks and 90 m blocks, road is 6, corridor 10 and pitch
    // 100. Two blocks then span 2 * 100 + 10 = 210 m, and the grid lines fall at -100, 0 and 100,
    // half a corridor inside the outer edge.
    explicit Grid(const CityParams& params) : p(params) {
        road = 2.f * static_cast<float>(p.lanesPerDirection) * p.laneWidth;
        corridor = road + 2.f * p.sidewalkWidth;
        pitch = p.blockSize + corridor;
        span = {static_cast<float>(p.blocksX) * pitch + corridor,
                static_cast<float>(p.blocksZ) * pitch + corridor};
        origin = -span * 0.5f + Vec2{corridor * 0.5f};
    }
    float lineX(int i) const { return origin.x + static_cast<float>(i) * pitch; }
    float lineZ(int j) const { return origin.y + static_cast<float>(j) * pitch; }
    // Row by row along x, with one more crossing than blocks in each row: for blocksX = 2,
    // crossing (1, 2) has id 2 * 3 + 1 = 7. This must match the order in which layStreets appends
    // crossings.
    int crossingId(int i, int j) const { return j * (p.blocksX + 1) + i; }
};

// All crossings are appended before any street, because addStreet writes the street's id into the
// arms of both its end crossings.
void layStreets(const Grid& g, CityLayout& out) {
    const CityParams& p = g.p;
    for (int j = 0; j <= p.blocksZ; ++j) {
        for (int i = 0; i <= p.blocksX; ++i) {
            Crossing c;
            c.center = {g.lineX(i), 0, g.lineZ(j)};
            c.size = g.corridor;
            c.gridX = i;
            c.gridZ = j;
            out.crossings.push_back(c);
        }
    }
    // Streets stop at the edge of the crossing squares, so each is exactly blockSize long and does
    // not overlap a crossing.
    const float half = g.corridor * 0.5f;
    auto addStreet = [&](Vec3 start, Vec3 end, StreetAxis axis, int from, int to, int fromArm, int toArm) {
        Street s;
        s.start = start;
        s.end = end;
        s.width = g.road;
        s.lanesPerDirection = p.lanesPerDirection;
        s.axis = axis;
        s.fromCrossing = from;
        s.toCrossing = to;
        // Taken before the push_back, so it is the index the new street will have.
        const int id = static_cast<int>(out.streets.size());
        out.crossings[static_cast<size_t>(from)].arms[static_cast<size_t>(fromArm)] = id;
        out.crossings[static_cast<size_t>(to)].arms[static_cast<size_t>(toArm)] = id;
        out.streets.push_back(s);
    };
    for (int j = 0; j <= p.blocksZ; ++j) {
        for (int i = 0; i < p.blocksX; ++i) {
            addStreet({g.lineX(i) + half, 0, g.lineZ(j)}, {g.lineX(i + 1) - half, 0, g.lineZ(j)},
                      StreetAxis::AlongX, g.crossingId(i, j), g.crossingId(i + 1, j), kArmEast, kArmWest);
        }
    }
    for (int i = 0; i <= p.blocksX; ++i) {
        for (int j = 0; j < p.blocksZ; ++j) {
            addStreet({g.lineX(i), 0, g.lineZ(j) + half}, {g.lineX(i), 0, g.lineZ(j + 1) - half},
                      StreetAxis::AlongZ, g.crossingId(i, j), g.crossingId(i, j + 1), kArmNorth, kArmSouth);
        }
    }
}

// Sidewalk strips on both sides of every street, and the four corner squares of every crossing.
void laySidewalks(const Grid& g, CityLayout& out) {
    // Distances from a street's centre line to the inner and outer edge of its sidewalk. The same
    // two values place the corner squares around a crossing's centre.
    const float kerb = g.road * 0.5f;
    const float outer = kerb + g.p.sidewalkWidth;
    for (const Street& s : out.streets) {
        const Rect road = s.road();
        if (s.axis == StreetAxis::AlongX) {
            out.sidewalks.push_back({{road.min.x, s.start.z + kerb}, {road.max.x, s.start.z + outer}});
            out.sidewalks.push_back({{road.min.x, s.start.z - outer}, {road.max.x, s.start.z - kerb}});
        } else {
            out.sidewalks.push_back({{s.start.x + kerb, road.min.y}, {s.start.x + outer, road.max.y}});
            out.sidewalks.push_back({{s.start.x - outer, road.min.y}, {s.start.x - kerb, road.max.y}});
        }
    }
    for (const Crossing& c : out.crossings) {
        for (int sx = -1; sx <= 1; sx += 2) {
            for (int sz = -1; sz <= 1; sz += 2) {
                const Vec2 a{c.center.x + static_cast<float>(sx) * kerb,
                             c.center.z + static_cast<float>(sz) * kerb};
                const Vec2 b{c.center.x + static_cast<float>(sx) * outer,
                             c.center.z + static_cast<float>(sz) * outer};
                // For a negative sign the outer corner b has the smaller coordinate, so min and
                // max put the rectangle's corners in order.
                out.sidewalks.push_back({glm::min(a, b), glm::max(a, b)});
            }
        }
    }
}

// A zebra over every arm, where the sidewalks of the street across meet the carriageway.
void layCrosswalks(const Grid& g, CityLayout& out) {
    const float kerb = g.road * 0.5f;
    const float band = g.p.sidewalkWidth * 0.5f;
    for (size_t i = 0; i < out.crossings.size(); ++i) {
        const Crossing& c = out.crossings[i];
        for (int arm = 0; arm < 4; ++arm) {
            // A negative entry means that no street leaves on this side, as on the city's outer
            // edge.
            if (c.arms[static_cast<size_t>(arm)] < 0) continue;
            const Vec3 dir = armDirection(arm);
            const Vec3 across{dir.z, 0, -dir.x};
            // The zebra is centred on the sidewalk strip of the street across and is as wide as
            // it: with a 6 m road and 2 m sidewalks its middle lies 4 m from the centre and it
            // covers 3 to 5 m, ending at the crossing's edge.
            const Vec3 mid = c.center + dir * (kerb + band);
            out.crosswalks.push_back(
                {static_cast<int>(i), arm, mid - across * kerb, mid + across * kerb, band});
        }
    }
}

void layLamps(const Grid& g, CityLayout& out) {
    const CityParams& p = g.p;
    // Lamps stand at most 0.5 m behind the kerb and never beyond the middle of the sidewalk.
    const float kerbInset = std::min(0.5f, p.sidewalkWidth * 0.5f);
    const float lateral = g.road * 0.5f + kerbInset;
    for (const Street& s : out.streets) {
        const Vec3 dir = s.direction();
        const Vec3 side{dir.z, 0, -dir.x};
        const float length = s.length();
        // Rounds to the nearest whole number of lamps and spreads them evenly with half a step at
        // each end. A 100 m street with spacing 30 gets 3 pairs, at about 16.7, 50 and 83.3 m; a
        // very short street still gets one.
        const int count = std::max(1, static_cast<int>(std::lround(length / p.lampSpacing)));
        for (int k = 0; k < count; ++k) {
            const Vec3 onLine =
                s.start + dir * (length * (static_cast<float>(k) + 0.5f) / static_cast<float>(count));
            for (float sign : {1.f, -1.f}) {
                Lamp lamp;
                lamp.position = onLine + side * (sign * lateral);
                // Points from the lamp back to the centre line, so both rows face the carriageway.
                lamp.yaw = yawOf(-side * sign);
                lamp.lightHeight = p.poleLightHeight;
                lamp.kind = LampKind::Pole;
                out.lamps.push_back(lamp);
            }
        }
    }
    // Spot lamps on two opposite corners of each crossing, aimed at its centre.
    const float corner = g.road * 0.5f + p.sidewalkWidth * 0.5f;
    for (const Crossing& c : out.crossings) {
        for (float sign : {1.f, -1.f}) {
            Lamp lamp;
            lamp.position = c.center + Vec3{sign * corner, 0, sign * corner};
            lamp.yaw = yawOf(c.center - lamp.position);
            lamp.lightHeight = p.spotLightHeight;
            lamp.kind = LampKind::Spot;
            out.lamps.push_back(lamp);
        }
    }
}

// Reads the lane graph, so it must run after LaneGraph::build. Spawn point i belongs to lane i and
// sits at the lane's middle.
void laySpawnPoints(CityLayout& out) {
    const auto& lanes = out.laneGraph.lanes();
    for (size_t i = 0; i < lanes.size(); ++i) {
        const Lane& lane = lanes[i];
        SpawnPoint sp;
        sp.position = (lane.start + lane.end) * 0.5f;
        sp.yaw = yawOf(lane.direction);
        sp.rotation = glm::angleAxis(sp.yaw, engine::kUp);
        sp.lane = static_cast<int>(i);
        out.spawnPoints.push_back(sp);
    }
}

// Splits a block's buildable area into parcels, cutting the longer side until parcels are small.
void splitParcels(const Rect& r, engine::Random& rng, std::vector<Rect>& parcels) {
    constexpr float kMinParcel = 14;
    const Vec2 size = r.size();
    const bool alongX = size.x >= size.y;
    const float longSide = alongX ? size.x : size.y;
    // A side under 28 m is never cut, since the halves could not both keep 14 m; one over 60 m
    // always is. Between these the random limit decides, which varies the parcel sizes. The draw
    // is skipped for short sides.
    if (longSide < 2 * kMinParcel || longSide <= rng.range(28.f, 60.f)) {
        parcels.push_back(r);
        return;
    }
    // The clamp keeps both parts at 14 m or more: 40 m cut at 0.3 would give 12, so it becomes 14
    // and 26. Each cut shortens the side by at least 14 m, so the recursion ends.
    const float cut = std::clamp(longSide * rng.range(0.3f, 0.7f), kMinParcel, longSide - kMinParcel);
    Rect a = r, b = r;
    if (alongX) {
        a.max.x = b.min.x = r.min.x + cut;
    } else {
        a.max.y = b.min.y = r.min.y + cut;
    }
    splitParcels(a, rng, parcels);
    splitParcels(b, rng, parcels);
}

// Yaw facing out of the block through the lot edge nearest to `at`.
float frontYaw(const Rect& lot, Vec2 at) {
    const float west = at.x - lot.min.x, east = lot.max.x - at.x;
    const float south = at.y - lot.min.y, north = lot.max.y - at.y;
    const float nearest = std::min({west, east, south, north});
    if (nearest == north) return 0;
    if (nearest == east) return kPi * 0.5f;
    if (nearest == south) return kPi;
    return -kPi * 0.5f;
}

void fillBlock(const Grid& g, int blockId, engine::Random& rng, CityLayout& out) {
    Block& block = out.blocks[static_cast<size_t>(blockId)];
    const Vec2 center = block.lot.center();
    // 1 at the city's centre, falling to 0 at half the longer span. In a 210 m city, a block
    // centred 52.5 m out gets 0.5.
    const float downtown =
        1.f - std::clamp(glm::length(center) / (0.5f * std::max(g.span.x, g.span.y)), 0.f, 1.f);

    if (chance(rng, 0.05f)) {
        block.park = true;
        out.openLots.push_back({block.lot, OpenLotKind::Park, blockId});
        return;
    }
    constexpr float kFromSidewalk = 1.0f;
    constexpr float kHalfGap = 0.75f;  // half the least distance between neighbouring parcels' contents
    const Rect area = shrink(block.lot, kFromSidewalk);
    std::vector<Rect> parcels;
    splitParcels(area, rng, parcels);

    // Towers thin out with the cube, so they gather in the middle: the chance is 0.37 at the
    // centre, about 0.06 at downtown 0.5 and 0.02 at the edge. What neither chance covers becomes
    // a low building.
    const float towerChance = 0.02f + 0.35f * downtown * downtown * downtown;
    const float midChance = 0.15f + 0.35f * downtown;
    const auto& palettes = cityPalettes();
    for (const Rect& parcel : parcels) {
        const Rect plot = shrink(parcel, kHalfGap);
        // Interior parcels touch no side of the area and so have no street front; they become
        // parks more often. The 1 cm tolerance absorbs rounding.
        const bool interior = parcel.min.x > area.min.x + 0.01f && parcel.max.x < area.max.x - 0.01f &&
                              parcel.min.y > area.min.y + 0.01f && parcel.max.y < area.max.y - 0.01f;
        // One draw settles both kinds of open lot: at the block's edge below 0.06 is a park and up
        // to 0.10 is empty; inside, the limits are 0.20 and 0.24.
        const float roll = rng.value();
        const float parkChance = interior ? 0.2f : 0.06f;
        if (roll < parkChance) {
            out.openLots.push_back({plot, OpenLotKind::Park, blockId});
            continue;
        }
        if (roll < parkChance + 0.04f) {
            out.openLots.push_back({plot, OpenLotKind::Empty, blockId});
            continue;
        }
        // Separate statements: the order of draws must not depend on the compiler.
        float setback[4];
        for (float& v : setback) v = rng.range(0.f, 2.5f);
        Rect inner = shrink(plot, setback[0], setback[1], setback[2], setback[3]);
        const float kind = rng.value();
        const bool tower = kind < towerChance;
        Building b;
        b.block = blockId;
        float extraYaw = 0;
        if (tower) {
            const float keep = rng.range(0.6f, 0.9f);
            const Vec2 c = inner.center(), half = inner.size() * (0.5f * keep);
            inner = {c - half, c + half};
            b.size.y = rng.range(60.f, 90.f + 110.f * downtown);
            b.style = chance(rng, 0.65f) ? BuildingStyle::Tower : BuildingStyle::Stepped;
            if (chance(rng, 0.3f)) {
                const float sign = chance(rng, 0.5f) ? 1.f : -1.f;
                extraYaw = sign * rng.range(8.f, 25.f) * kPi / 180.f;
            }
        } else if (kind < towerChance + midChance) {
            b.size.y = rng.range(18.f, 45.f);
            b.style = chance(rng, 0.35f) ? BuildingStyle::Stepped : BuildingStyle::FlatRoof;
        } else {
            b.size.y = rng.range(5.f, 16.f);
            b.style = chance(rng, 0.1f) ? BuildingStyle::Stepped : BuildingStyle::FlatRoof;
        }
        const Vec2 extent = inner.size();
        // Only towers can get this small: a 14 m parcel leaves 12.5 m of plot, 7.5 m after the
        // largest setbacks, and 4.5 m when a tower keeps 0.6 of that. The whole plot is then
        // recorded as empty.
        if (extent.x < 6.f || extent.y < 6.f) {
            out.openLots.push_back({plot, OpenLotKind::Empty, blockId});
            continue;
        }
        // World-aligned extents of the box; a turned box shrinks (keeping its proportions) to stay inside.
        Vec2 box = extent;
        if (extraYaw != 0) {
            const float c = std::cos(extraYaw), s = std::abs(std::sin(extraYaw));
            const float ratio = extent.y / extent.x;
            // A box w by ratio * w turned by the angle spans w * (c + ratio * s) by w * (s + ratio
            // * c). Solving both for w and taking the smaller fits it on both axes: a 20 m square
            // turned by 25 degrees shrinks to about 15 m.
            box.x = std::min(extent.x / (c + ratio * s), extent.y / (s + ratio * c));
            box.y = box.x * ratio;
        }
        const float baseYaw = frontYaw(block.lot, inner.center());
        const bool sideways = std::abs(std::sin(baseYaw)) > 0.5f;
        b.yaw = baseYaw + extraYaw;
        // Facing east or west, the building's own x axis runs along world z, so width and depth
        // swap. Only baseYaw counts here, as the extra turn is already covered by the smaller box.
        b.size.x = sideways ? box.y : box.x;
        b.size.z = sideways ? box.x : box.y;
        b.center = {inner.center().x, b.size.y * 0.5f, inner.center().y};
        const int palette = tower && chance(rng, 0.7f) ? kGlassPalette : block.palette;
        const auto& colors = palettes[static_cast<size_t>(palette)];
        // Indexing relies on the integer range excluding its upper bound.
        b.color = colors[static_cast<size_t>(rng.range(0, static_cast<int>(colors.size())))];
        b.windowsSeed = rng.nextU32();
        out.buildings.push_back(b);
    }
}

void layBlocks(const Grid& g, CityLayout& out) {
    const CityParams& p = g.p;
    const float half = g.corridor * 0.5f;
    for (int j = 0; j < p.blocksZ; ++j) {
        for (int i = 0; i < p.blocksX; ++i) {
            Block b;
            b.lot = {{g.lineX(i) + half, g.lineZ(j) + half}, {g.lineX(i + 1) - half, g.lineZ(j + 1) - half}};
            b.gridX = i;
            b.gridZ = j;
            // Integer division groups the blocks: indices 0 to 2 fall in district 0, 3 to 5 in
            // district 1. Each block of a district rebuilds the same stream and so draws the same
            // palette.
            engine::Random district(
                cellSeed(p.seed, i / kDistrictBlocks, j / kDistrictBlocks, kSaltDistrict));
            b.palette = district.range(0, kGlassPalette);
            out.blocks.push_back(b);
        }
    }
    for (size_t b = 0; b < out.blocks.size(); ++b) {
        engine::Random rng(cellSeed(p.seed, out.blocks[b].gridX, out.blocks[b].gridZ, kSaltBlock));
        fillBlock(g, static_cast<int>(b), rng, out);
    }
}

}  // namespace

CityLayout generateCity(const CityParams& params) {
    CityLayout out;
    // The grid is built from this stored copy, so layout.params describes the geometry actually
    // laid out, not the values asked for.
    out.params = clampParams(params);
    const Grid g(out.params);
    out.bounds = {-g.span * 0.5f, g.span * 0.5f};
    out.ground.center = Vec3{0};
    // The ground is square, sized by the longer side: a span of 210 by 110 with a margin of 50
    // gives 310.
    out.ground.size = std::max(g.span.x, g.span.y) + 2.f * out.params.groundMargin;

    layStreets(g, out);
    laySidewalks(g, out);
    layCrosswalks(g, out);
    layBlocks(g, out);
    layLamps(g, out);
    out.laneGraph = LaneGraph::build(out.streets, out.crossings, out.params.laneWidth);
    laySpawnPoints(out);
    return out;
}

}  // namespace city
