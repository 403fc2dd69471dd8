/*
 * Supplies the colour tables, the yaw convention and the fingerprint that go with a city layout.
 * layoutHash walks the parameters and the record lists in a fixed order and feeds each field to a
 * Hasher, which breaks vectors, colours and rectangles down to plain numbers before they reach
 * XXH3. Equal hashes therefore stand for layouts equal field by field and in the same order, apart
 * from chance collisions.
 */
#include "city/CityLayout.h"

#include <xxhash.h>

#include <cmath>
#include <type_traits>

namespace city {
namespace {

// Feeds fields one by one so that padding bytes never reach the hash.
class Hasher {
public:
    // The hasher owns the XXH3 state until its destructor frees it. Copying is deleted because two
    // copies would free the same state.
    Hasher() : state_(XXH3_createState()) { XXH3_64bits_reset(state_); }
    ~Hasher() { XXH3_freeState(state_); }
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    template <typename T>
    void add(const T& v) {
        // Structs are refused here, so a new composite type needs its own overload listing its
        // members. Numbers are hashed by their raw bytes: 0.0 and -0.0 compare equal but hash
        // differently.
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        XXH3_64bits_update(state_, &v, sizeof v);
    }
    void add(const engine::Vec2& v) { add(v.x), add(v.y); }
    void add(const engine::Vec3& v) { add(v.x), add(v.y), add(v.z); }
    void add(const engine::Quat& q) { add(q.x), add(q.y), add(q.z), add(q.w); }
    void add(const engine::Color& c) { add(c.r), add(c.g), add(c.b), add(c.a); }
    void add(const Rect& r) { add(r.min), add(r.max); }
    uint64_t digest() const { return XXH3_64bits_digest(state_); }

private:
    XXH3_state_t* state_;
};

}  // namespace

// The table is built on the first call and then shared, so the returned reference stays valid.
// Blocks store the outer index as their palette, so reordering the lists recolours cities.
const std::vector<std::vector<engine::Color>>& cityPalettes() {
    static const std::vector<std::vector<engine::Color>> palettes{
        // brick
        {{0.55f, 0.23f, 0.17f},
         {0.64f, 0.32f, 0.22f},
         {0.47f, 0.20f, 0.16f},
         {0.71f, 0.42f, 0.30f},
         {0.38f, 0.19f, 0.15f}},
        // sandstone
        {{0.82f, 0.72f, 0.54f},
         {0.76f, 0.64f, 0.46f},
         {0.88f, 0.80f, 0.64f},
         {0.70f, 0.58f, 0.42f},
         {0.92f, 0.86f, 0.73f}},
        // concrete
        {{0.62f, 0.62f, 0.60f},
         {0.50f, 0.51f, 0.52f},
         {0.72f, 0.71f, 0.68f},
         {0.42f, 0.43f, 0.45f},
         {0.80f, 0.79f, 0.76f}},
        // pastel
        {{0.70f, 0.80f, 0.86f},
         {0.84f, 0.72f, 0.74f},
         {0.75f, 0.84f, 0.72f},
         {0.90f, 0.85f, 0.68f},
         {0.80f, 0.76f, 0.88f}},
        // glass and steel, for towers
        {{0.30f, 0.42f, 0.52f},
         {0.22f, 0.34f, 0.40f},
         {0.45f, 0.55f, 0.62f},
         {0.18f, 0.24f, 0.30f},
         {0.36f, 0.50f, 0.50f}},
    };
    return palettes;
}

// Angle about the up axis, measured from +z towards +x: (0, 0, 1) gives 0 and (1, 0, 0) gives a
// quarter turn. The y part is ignored, and the length does not matter.
float yawOf(const engine::Vec3& direction) {
    return std::atan2(direction.x, direction.z);
}

// A field counts only if it is added here, so extend this function along with the record types.
// Changing the order of the calls changes every hash.
uint64_t layoutHash(const CityLayout& layout) {
    Hasher h;
    const CityParams& p = layout.params;
    h.add(p.seed), h.add(p.blocksX), h.add(p.blocksZ), h.add(p.blockSize), h.add(p.laneWidth);
    h.add(p.lanesPerDirection), h.add(p.sidewalkWidth), h.add(p.lampSpacing);
    h.add(p.poleLightHeight), h.add(p.spotLightHeight), h.add(p.groundMargin);
    h.add(layout.bounds), h.add(layout.ground.center), h.add(layout.ground.size);
    for (const Street& s : layout.streets) {
        h.add(s.start), h.add(s.end), h.add(s.width), h.add(s.lanesPerDirection), h.add(s.axis);
        h.add(s.fromCrossing), h.add(s.toCrossing);
    }
    for (const Crossing& c : layout.crossings) {
        h.add(c.center), h.add(c.size), h.add(c.gridX), h.add(c.gridZ);
        for (int a : c.arms) h.add(a);
    }
    // The comma-joined calls form a single statement and thus the whole loop body; a semicolon in
    // the middle would push the rest out of the loop.
    for (const Crosswalk& w : layout.crosswalks)
        h.add(w.crossing), h.add(w.arm), h.add(w.a), h.add(w.b), h.add(w.halfWidth);
    for (const Rect& r : layout.sidewalks) h.add(r);
    for (const Block& b : layout.blocks)
        h.add(b.lot), h.add(b.gridX), h.add(b.gridZ), h.add(b.palette), h.add(b.park);
    for (const Building& b : layout.buildings) {
        h.add(b.center), h.add(b.size), h.add(b.yaw), h.add(b.color), h.add(b.style), h.add(b.windowsSeed);
        h.add(b.block);
    }
    for (const OpenLot& o : layout.openLots) h.add(o.area), h.add(o.kind), h.add(o.block);
    for (const Lamp& l : layout.lamps) h.add(l.position), h.add(l.yaw), h.add(l.lightHeight), h.add(l.kind);
    for (const SpawnPoint& s : layout.spawnPoints)
        h.add(s.position), h.add(s.yaw), h.add(s.rotation), h.add(s.lane);
    // The lane graph is hashed as well, so a change in how lanes or turns are built shows even
    // when the streets stay the same.
    for (const Lane& l : layout.laneGraph.lanes()) {
        h.add(l.street), h.add(l.index), h.add(l.forward), h.add(l.start), h.add(l.end);
        h.add(l.startNode), h.add(l.endNode), h.add(l.crossingAtEnd);
    }
    for (const LaneEdge& e : layout.laneGraph.edges())
        h.add(e.from), h.add(e.to), h.add(e.turn), h.add(e.control), h.add(e.length);
    // Counts too, so that records moving between lists change the hash.
    h.add(layout.streets.size()), h.add(layout.crossings.size()), h.add(layout.crosswalks.size());
    h.add(layout.buildings.size());
    h.add(layout.openLots.size()), h.add(layout.lamps.size()), h.add(layout.spawnPoints.size());
    return h.digest();
}

}  // namespace city
