/*
 * Generates a car's meshes and materials from its design and assembles them into game objects. The
 * constructor takes measurements from dimsFor(), has the build functions collect pieces in an
 * Assembly, and fills parts_ with the choices for wheels, spoilers, bumpers and roof. attach() can
 * then run many times: it shares the meshes, clones the materials that may be recoloured and
 * leaves choice 0 of each category active. Body and parts are modelled in the root's space, +z to
 * the nose and y = 0 at the ground, so they need no offsets; wheels are modelled around their own
 * centre.
 */
#include "vehicle/CarModel.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

#include "engine/base/Log.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"

namespace vehicle {

using engine::Color;
using engine::Mat4;
using engine::Mesh;
using engine::MeshGen;
using engine::Vec2;
using engine::Vec3;

// The table is indexed by the enum's value, so it must keep the enum's order and grow with it.
// Values outside the range give "Unknown" instead of reading past the table.
std::string_view carStyleName(CarStyle style) {
    static constexpr std::string_view names[kCarStyleCount] = {
        "Hatch", "Sedan", "Coupe", "Muscle", "Roadster", "Wagon", "Van",  "Pickup",
        "SUV",   "Super", "Rally", "Taxi",   "Police",   "Kart",  "Truck"};
    const int i = static_cast<int>(style);
    return i >= 0 && i < kCarStyleCount ? names[i] : "Unknown";
}

// One choice within a category. Slot 0 of its mesh takes the colourable material and slot k takes
// fixed[k - 1], so the slot numbers used by the mesh builders and the order of fixed must agree.
struct CarModel::Part {
    std::string name;
    std::shared_ptr<const Mesh> mesh;                      // null: an empty choice
    std::shared_ptr<engine::Material> colorable;           // submesh 0; cloned per copy
    std::vector<std::shared_ptr<engine::Material>> fixed;  // submeshes 1..n, shared
};

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
using Ring = std::vector<Vec3>;

// Body mesh slots, which are also the body renderer's material order.
enum Slot : uint32_t { kPaint, kGlass, kTrim, kHead, kTail, kChrome, kSlotCount };

// The silhouette of a style. Lengthwise positions are fractions of the half length (+1 the nose, -1 the
// tail); heights are fractions of the design's body height above the hull collider's floor.
struct Shape {
    std::vector<Vec2> top;  // hull top line (position, height), sorted by position
    bool cabin = true;      // a closed greenhouse; otherwise an open cockpit
    float screenBase = 0.35f, roofFront = 0.05f, roofRear = -0.45f, rearBase = -0.72f;
    bool squareBack = false;   // the roof runs to a near-vertical rear window (rearBase unused)
    float roofHeight = 0.75f;  // roof above the hull top, fraction of the body height
    float roofWidth = 0.78f;   // roof half width over body half width
    float hullWidth = 1.f;     // body half width over the design's (a kart's tub sits between its wheels)
    bool arches = true;
    bool bPillar = true;
    bool roofSpoiler = false;  // spoilers mount on the roof's rear edge instead of the boot
    float bed = 0.f;           // a pickup's load bed runs from the tail to this position
    float cargo = 0.f;         // a truck's box body runs from the tail to this position
};

// Designated initialisers must follow the declaration order, and fields left out keep the defaults
// in Shape, which are the sedan's. The switch has no default case, so an unknown value drops to
// the log line below and comes back as a sedan after a single recursive call.
Shape shapeFor(CarStyle style) {
    // Fields in declaration order: top, cabin, screenBase, roofFront, roofRear, rearBase, squareBack,
    // roofHeight, roofWidth, hullWidth, arches, bPillar, roofSpoiler, bed, cargo.
    switch (style) {
        case CarStyle::Hatch:
        case CarStyle::Rally:
            return {.top = {{-1, 0.86f}, {-0.9f, 1}, {0.4f, 1}, {1, 0.7f}},
                    .screenBase = 0.4f,
                    .roofFront = 0.1f,
                    .roofRear = -0.74f,
                    .rearBase = -0.93f,
                    .roofHeight = 0.82f,
                    .roofSpoiler = true};
        case CarStyle::Sedan:
        case CarStyle::Taxi:
        case CarStyle::Police:
            return {.top = {{-1, 0.84f}, {-0.88f, 1}, {0.35f, 1}, {1, 0.72f}}};
        case CarStyle::Coupe:
            return {.top = {{-1, 0.85f}, {-0.85f, 1}, {0.3f, 1}, {1, 0.64f}},
                    .screenBase = 0.3f,
                    .roofFront = -0.06f,
                    .roofRear = -0.36f,
                    .rearBase = -0.8f,
                    .roofWidth = 0.74f,
                    .bPillar = false};
        case CarStyle::Muscle:
            return {.top = {{-1, 0.9f}, {-0.86f, 1}, {0.12f, 1}, {0.9f, 0.93f}, {1, 0.82f}},
                    .screenBase = 0.12f,
                    .roofFront = -0.16f,
                    .roofRear = -0.46f,
                    .rearBase = -0.7f,
                    .roofHeight = 0.7f,
                    .bPillar = false};
        case CarStyle::Roadster:
            return {.top = {{-1, 0.84f}, {-0.8f, 1}, {0.2f, 1}, {1, 0.64f}},
                    .cabin = false,
                    .screenBase = 0.2f,
                    .roofFront = -0.05f,
                    .roofRear = -0.45f};
        case CarStyle::Wagon:
            return {.top = {{-1, 0.9f}, {-0.92f, 1}, {0.35f, 1}, {1, 0.72f}},
                    .roofRear = -0.9f,
                    .squareBack = true,
                    .roofSpoiler = true};
        case CarStyle::Van:
            return {.top = {{-1, 0.74f}, {-0.95f, 0.78f}, {0.72f, 0.78f}, {1, 0.56f}},
                    .screenBase = 0.74f,
                    .roofFront = 0.46f,
                    .roofRear = -0.96f,
                    .squareBack = true,
                    .roofHeight = 0.42f,
                    .roofWidth = 0.88f,
                    .roofSpoiler = true};
        case CarStyle::Pickup:
            // The top line steps from 0.74 up to 1 between -0.16 and -0.12: low bed floor behind,
            // cab in front. The bed ends at -0.14, inside that step, so its side walls run up to
            // the cab.
            return {.top = {{-1, 0.74f}, {-0.16f, 0.74f}, {-0.12f, 1}, {0.42f, 1}, {1, 0.8f}},
                    .screenBase = 0.42f,
                    .roofFront = 0.2f,
                    .roofRear = -0.1f,
                    .squareBack = true,
                    .roofHeight = 0.62f,
                    .bPillar = false,
                    .bed = -0.14f};
        case CarStyle::Suv:
            return {.top = {{-1, 0.9f}, {-0.92f, 1}, {0.45f, 1}, {1, 0.82f}},
                    .screenBase = 0.45f,
                    .roofFront = 0.2f,
                    .roofRear = -0.9f,
                    .squareBack = true,
                    .roofHeight = 0.6f,
                    .roofWidth = 0.85f,
                    .roofSpoiler = true};
        case CarStyle::Super:
            return {.top = {{-1, 0.78f}, {-0.8f, 0.96f}, {-0.2f, 1}, {0.28f, 0.78f}, {1, 0.36f}},
                    .screenBase = 0.3f,
                    .roofFront = 0.02f,
                    .roofRear = -0.3f,
                    .rearBase = -0.86f,
                    .roofHeight = 0.72f,
                    .roofWidth = 0.7f,
                    .bPillar = false};
        case CarStyle::Kart:
            return {.top = {{-1, 0.7f}, {-0.55f, 0.9f}, {0.45f, 0.62f}, {1, 0.38f}},
                    .cabin = false,
                    .screenBase = 0.55f,
                    .roofFront = 0.3f,
                    .roofRear = -0.3f,
                    .hullWidth = 0.58f,
                    .arches = false};
        case CarStyle::Truck:
            // The line stays at 0.42 behind the cab, a low chassis for the box body, and rises to
            // full height between 0.36 and 0.4. The cargo limit sits at the foot of that rise.
            return {.top = {{-1, 0.42f}, {0.36f, 0.42f}, {0.4f, 1}, {1, 1}},
                    .screenBase = 0.97f,
                    .roofFront = 0.88f,
                    .roofRear = 0.44f,
                    .squareBack = true,
                    .roofHeight = 0.42f,
                    .roofWidth = 0.9f,
                    .roofSpoiler = true,
                    .cargo = 0.36f};
    }
    engine::Log::error("CarModel: unknown style " + std::to_string(static_cast<int>(style)) +
                       ", built a sedan");
    return shapeFor(CarStyle::Sedan);
}

float lerpLine(const std::vector<Vec2>& line, float x) {
    if (x <= line.front().x) return line.front().y;
    for (size_t i = 1; i < line.size(); ++i) {
        if (x <= line[i].x) {
            // The lower bound avoids a division by zero if two points share a position.
            const float t = (x - line[i - 1].x) / std::max(1e-6f, line[i].x - line[i - 1].x);
            return line[i - 1].y + (line[i].y - line[i - 1].y) * t;
        }
    }
    return line.back().y;
}

Mat4 at(Vec3 p) {
    return glm::translate(Mat4(1.f), p);
}

// Meshes collected with their slots, merged into one at the end. A deque keeps the addresses stable.
struct Assembly {
    std::deque<Mesh> meshes;
    std::vector<engine::MeshPart> parts;
    // parts holds pointers into meshes, so the Assembly has to stay alive and in place until
    // merge() has read them; the builders therefore take it by reference. Empty meshes are dropped
    // so that they add no part.
    void add(Mesh m, uint32_t slot, const Mat4& t = Mat4(1.f)) {
        if (m.indices.empty()) return;
        meshes.push_back(std::move(m));
        parts.push_back({&meshes.back(), t, slot, std::nullopt});
    }
    void box(Vec3 size, Vec3 centre, uint32_t slot) { add(MeshGen::box(size), slot, at(centre)); }
    void beam(Vec3 a, Vec3 b, float w, float h, uint32_t slot) { add(MeshGen::beam(a, b, w, h), slot); }
    // A bar across the car: `profile` (z, y) swept along x through the stations (x, z offset).
    void sweepX(const std::vector<Vec2>& profile, const std::vector<Vec2>& stations, uint32_t slot) {
        // One ring per station: the profile keeps its height, moves to the station's x and shifts
        // by its z offset. This is how a bumper can curve back at the corners while its section
        // stays the same.
        std::vector<Ring> rings;
        for (const Vec2& st : stations) {
            Ring& r = rings.emplace_back();
            for (const Vec2& p : profile) r.push_back({st.x, p.y, p.x + st.y});
        }
        add(MeshGen::loft(rings, {.smoothAngle = 40.f}), slot);
    }
    std::shared_ptr<const Mesh> finish(const char* name) {
        Mesh m = MeshGen::merge(parts);
        m.name = name;
        return std::make_shared<const Mesh>(std::move(m));
    }
};

// Sizes every builder shares.
struct Dims {
    float halfL, halfW, height, radius, floor;  // floor: the hull collider's bottom
    float axleZ;
    Shape shape;
    float z(float f) const { return f * halfL; }
    float topY(float f) const { return floor + height * lerpLine(shape.top, f); }
    // For the default sedan this is 0.48 + 0.75 * 1.75 = 1.79.
    float roofY() const { return floor + height * (1.f + shape.roofHeight); }
    float bodyW() const { return halfW * shape.hullWidth; }
    // The front and rear faces: bottom, top, and where a bumper ends and a lamp sits.
    float faceBottom() const { return floor - 0.04f; }
    float faceTop(bool front) const { return topY(front ? 1.f : -1.f) - 0.03f; }
    // Bumper top and lamp height are fractions of the face, so they follow a low nose or a tall
    // one. The default sedan's front face runs from 0.44 to 0.99, which puts the bumper's top at
    // 0.67 and the lamps at 0.85, clear of each other.
    float bumperTop(bool front) const { return faceBottom() + 0.42f * (faceTop(front) - faceBottom()); }
    float lampY(bool front) const { return faceBottom() + 0.74f * (faceTop(front) - faceBottom()); }
    // Boot lid or roof edge where a spoiler stands: (y, z).
    Vec2 spoilerMount() const {
        // The Vec2 carries y in x and z in y; callers have to unpack it that way round.
        if (shape.roofSpoiler) return {roofY(), z(shape.roofRear) + 0.02f};
        return {topY(-0.92f), -halfL + 0.22f};
    }
};

// Repeats two formulas that live elsewhere: floor matches the clearance in makeCarPrefab() and
// axleZ matches wheelSpots(). If they drift apart, the body leaves its collider or the wheel
// arches leave the wheels. The default design gives axleZ = 2.15 - 0.36 - 0.35 = 1.44.
Dims dimsFor(const CarDesign& d) {
    Dims m;
    m.halfL = d.bodySize.z * 0.5f;
    m.halfW = d.bodySize.x * 0.5f;
    m.height = d.bodySize.y;
    m.radius = d.wheelRadius;
    m.floor = d.wheelRadius + 0.12f;
    m.axleZ = m.halfL - d.wheelRadius - 0.35f;
    m.shape = shapeFor(d.style);
    return m;
}

// Cross-section of the lower body: slightly rounded flanks narrowing to the shoulders.
Ring hullRing(float w, float yb, float yt, float z) {
    const float h = yt - yb;
    const Vec2 right[] = {{0.9f * w, yb}, {w, yb + 0.3f * h}, {0.98f * w, yb + 0.76f * h}, {0.86f * w, yt}};
    Ring r;
    for (const Vec2& p : right) r.push_back({p.x, p.y, z});
    // The left side repeats the right in reverse, so the eight points run once around the section:
    // up the right flank, across the top and down the left.
    for (int i = 3; i >= 0; --i) r.push_back({-right[i].x, right[i].y, z});
    return r;
}

// Cross-section of the greenhouse: base half width `wb` at y0, roof half width `wt` at y1.
Ring cabinRing(float wb, float wt, float y0, float y1, float z) {
    // The chamfer at the roof edge is at most 30% of the section's height. The end rings of the
    // greenhouse are only 0.004 high, and a fixed 0.08 would put their shoulders below their base.
    const float e = std::min(0.08f, 0.3f * (y1 - y0));
    return {{wb, y0, z},         {wt, y1 - e, z},  {0.8f * wt, y1, z},
            {-0.8f * wt, y1, z}, {-wt, y1 - e, z}, {-wb, y0, z}};
}

// Lofts the lower body through cross-sections placed along the car. It first gathers the positions
// where the outline changes, then sorts and thins them, and finally works out the bottom, top and
// width of each section. A new feature in the outline needs its own stations here, or the loft
// will cut straight across it.
void buildHull(const Dims& d, Assembly& a) {
    const Shape& s = d.shape;
    // Both ends, plus a station 0.1 m inside each, so that the rounding stays within the last 0.1
    // m.
    std::vector<float> st = {-1.f, 1.f, -1.f + 0.1f / d.halfL, 1.f - 0.1f / d.halfL};
    for (const Vec2& p : s.top) st.push_back(p.x);
    // Rings at the greenhouse's own breaks, on top of those where the top line bends.
    for (float f : {s.screenBase, s.roofFront, s.roofRear, s.rearBase}) st.push_back(f);
    const float archR = d.radius + 0.07f;
    if (s.arches) {
        for (float axle : {d.axleZ, -d.axleZ}) {
            // Stations just outside each arch hold the sill at full depth right up to the opening,
            // so the cut-out starts sharply instead of sloping across the doors.
            st.push_back((axle + archR + 0.03f) / d.halfL);
            st.push_back((axle - archR - 0.03f) / d.halfL);
            // Nine stations at equal angles of 22.5 degrees around the half circle. The cosine
            // packs them closer at the arch's ends, where its edge is steepest.
            for (int k = 0; k <= 8; ++k) st.push_back((axle + archR * std::cos(kPi * k / 8.f)) / d.halfL);
        }
    }
    std::sort(st.begin(), st.end());
    std::vector<float> stations;
    for (float f : st) {
        if (f < -1.f || f > 1.f) continue;
        // Drops stations off the car and those within 12 mm of the last one kept, which would only
        // make sliver faces.
        if (stations.empty() || (f - stations.back()) * d.halfL > 0.012f) stations.push_back(f);
    }
    // The nose's own station may have been dropped as too close to its neighbour, so the last one
    // kept is moved onto it. The tail needs no such care, since the first station kept is exactly
    // -1.
    stations.back() = 1.f;
    const float sill = d.floor - 0.08f;
    std::vector<Ring> rings;
    for (float f : stations) {
        const float z = d.z(f);
        float yb = sill;
        // Within an arch the underside follows a circle around the axle. With a wheel radius of
        // 0.36, archR is 0.43 and the edge peaks at 0.36 + 0.43 = 0.79 over the axle; near the
        // ends the circle falls below the sill at 0.40 and the sill wins.
        if (s.arches)
            for (float axle : {d.axleZ, -d.axleZ})
                if (std::abs(z - axle) < archR)
                    yb = std::max(yb, d.radius + std::sqrt(archR * archR - (z - axle) * (z - axle)));
        // Keeps at least 0.1 of metal above the arch where the top line runs low.
        float yt = std::max(d.topY(f), yb + 0.1f);
        float w = d.bodyW();
        // The end rings are narrower and lower. The 0.03 taken off the top is the same amount that
        // faceTop() subtracts, and the bottom comes from faceBottom(), so bumpers and lamps fit
        // the face built here.
        if (std::abs(f) > 0.999f) {  // the rounded ends
            w *= 0.9f;
            yb = std::max(yb, d.faceBottom());
            yt -= 0.03f;
        } else if (std::abs(f) * d.halfL > d.halfL - 0.11f) {
            yb = std::max(yb, d.faceBottom() - 0.02f);
        }
        rings.push_back(hullRing(w, yb, yt, z));
    }
    a.add(MeshGen::loft(rings, {.smoothAngle = 32.f}), kPaint);
}

// Builds the closed cabin as one glass loft from the screen base to the rear, then lays a painted
// roof panel and pillars over its edges. The glass is a single shell, so the pillars and panel are
// what divide it into windows.
void buildGreenhouse(const Dims& d, Assembly& a) {
    const Shape& s = d.shape;
    const float wb = d.bodyW() * 0.84f, wt = d.bodyW() * s.roofWidth;
    const float roof = d.roofY();
    const float mid = (s.roofFront + s.roofRear) * 0.5f;
    const float crown = 0.025f;
    // Starts 0.03 below the hull's top so that glass and pillars sink into the body and leave no
    // gap.
    auto base = [&](float f) { return d.topY(f) - 0.03f; };
    std::vector<Ring> glass = {
        cabinRing(wb, wb * 0.97f, base(s.screenBase), base(s.screenBase) + 0.004f, d.z(s.screenBase)),
        cabinRing(wb, wt, base(s.roofFront), roof, d.z(s.roofFront)),
        cabinRing(wb, wt, base(mid), roof + crown, d.z(mid)),
        cabinRing(wb, wt, base(s.roofRear), roof, d.z(s.roofRear))};
    // A sloping rear gets one more, nearly flat ring at the rear base, mirroring the windscreen. A
    // square back stops at roofRear with a full-height ring, which makes the rear upright.
    if (!s.squareBack)
        glass.push_back(
            cabinRing(wb, wb * 0.97f, base(s.rearBase), base(s.rearBase) + 0.004f, d.z(s.rearBase)));
    a.add(MeshGen::loft(glass, {.smoothAngle = 25.f}), kGlass);

    // The roof panel sits just proud of the glass; on a square back it overhangs the rear window.
    const float e = std::min(0.08f, 0.3f * (roof - base(mid)));
    // A closed thin section: the first four points are the outer skin, 0.015 wider and 0.012
    // higher than the glass, and the last two are the underside. The offsets keep paint and glass
    // from sharing a surface, which would flicker.
    auto panel = [&](float f, float y1) {
        const float z = d.z(f);
        return Ring{{wt + 0.015f, y1 - e, z},
                    {0.8f * wt + 0.01f, y1 + 0.012f, z},
                    {-0.8f * wt - 0.01f, y1 + 0.012f, z},
                    {-wt - 0.015f, y1 - e, z},
                    {-0.9f * wt, y1 - e - 0.01f, z},
                    {0.9f * wt, y1 - e - 0.01f, z}};
    };
    // An overhang of 0.02 m; divided by halfL because panel() takes a fraction of the half length.
    const float rearF = s.roofRear - (s.squareBack ? 0.02f / d.halfL : 0.f);
    std::vector<Ring> roofPanel = {panel(s.roofFront, roof), panel(mid, roof + crown), panel(rearF, roof)};
    a.add(MeshGen::loft(roofPanel, {.smoothAngle = 30.f}), kPaint);

    for (float side : {-1.f, 1.f}) {
        const Vec3 aTop{side * (wt + 0.01f), roof - e, d.z(s.roofFront)};
        // The front pillar follows the edge of the windscreen, from its base up to the roof's
        // front corner.
        a.beam({side * (wb + 0.01f), base(s.screenBase) + 0.02f, d.z(s.screenBase)}, aTop, 0.07f, 0.05f,
               kPaint);
        const Vec3 cTop{side * (wt + 0.01f), roof - e, d.z(s.roofRear) + 0.01f};
        // The rear pillar stands upright on a square back and otherwise slopes down to the rear
        // window's base.
        if (s.squareBack)
            a.beam({side * (wb + 0.01f), base(s.roofRear) + 0.02f, d.z(s.roofRear) - 0.005f}, cTop, 0.09f,
                   0.07f, kPaint);
        else
            a.beam({side * (wb + 0.01f), base(s.rearBase) + 0.02f, d.z(s.rearBase)}, cTop, 0.09f, 0.06f,
                   kPaint);
        if (s.bPillar) {
            // 42% of the way back along the roof; the default sedan has it at 0.05 - 0.5 * 0.42 =
            // -0.16 of the half length.
            const float zb = d.z(s.roofFront + (s.roofRear - s.roofFront) * 0.42f);
            a.beam({side * (wb + 0.012f), base(0.f) + 0.01f, zb}, {side * (wt + 0.012f), roof - e, zb}, 0.08f,
                   0.03f, kTrim);
        }
        // Door mirrors.
        a.box({0.1f, 0.08f, 0.06f},
              {side * (wb + 0.09f), base(s.screenBase) + 0.09f, d.z(s.screenBase) - 0.12f}, kPaint);
    }
}

// Roadster and kart: an open cockpit with seats, a wheel and a low screen.
void buildCockpit(const Dims& d, CarStyle style, Assembly& a) {
    const Shape& s = d.shape;
    const float w = d.bodyW();
    // Open cars have no roof, so roofFront and roofRear mark the ends of the cockpit floor
    // instead. Everything below is placed from this span and from the hull's height at its middle.
    const float zf = d.z(s.roofFront), zr = d.z(s.roofRear);
    const float y = d.topY((s.roofFront + s.roofRear) * 0.5f);
    a.box({w * 1.5f, 0.02f, zf - zr}, {0, y + 0.005f, (zf + zr) * 0.5f}, kTrim);
    const bool kart = style == CarStyle::Kart;
    const int seats = kart ? 1 : 2;
    for (int i = 0; i < seats; ++i) {
        // Negative x is the car's left, as in wheelSpots(). The steering wheel further down uses
        // the same -0.36 and so stands before the left seat; a kart has both on the centre line.
        const float x = kart ? 0.f : (i == 0 ? -0.36f : 0.36f) * w;
        const float zs = zr + (zf - zr) * 0.3f;
        a.box({0.42f, 0.1f, 0.45f}, {x, y + 0.04f, zs}, kTrim);
        a.beam({x, y + 0.04f, zs - 0.22f}, {x, y + (kart ? 0.3f : 0.4f), zs - 0.34f}, 0.42f, 0.08f, kTrim);
    }
    const float xw = kart ? 0.f : -0.36f * w;
    Mesh wheel = MeshGen::cylinder(0.17f, 0.03f, 12);
    // The rotation applies first, tilting the disc about its own centre, and the translation then
    // carries it into place.
    a.add(std::move(wheel), kTrim,
          at({xw, y + (kart ? 0.16f : 0.3f), zf - (kart ? 0.3f : 0.15f)}) *
              glm::rotate(Mat4(1.f), glm::radians(-60.f), Vec3(1, 0, 0)));
    // A low screen (a visor on the kart's nose).
    const float zs = d.z(s.screenBase);
    const float ys = d.topY(s.screenBase);
    // The beam runs up and back from the hull, and its width spans the car, so one flat piece
    // makes the whole screen.
    a.beam({0, ys - 0.01f, zs}, {0, ys + (kart ? 0.14f : 0.34f), zs - (kart ? 0.06f : 0.2f)},
           kart ? 0.5f : w * 1.6f, 0.02f, kGlass);
    if (kart) {
        a.box({0.5f, 0.28f, 0.4f}, {0, y + 0.1f, -d.halfL + 0.35f}, kChrome);  // engine
        for (float side : {-1.f, 1.f}) {                                       // side pods and axles
            // The pods fill the space between the wheels and stop 0.06 short of the tyres at both
            // ends.
            a.box({0.22f, 0.12f, 2.f * (d.axleZ - d.radius - 0.06f)}, {side * (w + 0.1f), d.floor + 0.02f, 0},
                  kPaint);
            // hullWidth makes the kart's tub narrower than its track, so these stubs bridge the
            // gap from the tub's flank out to the wheels.
            a.beam({side * w, d.radius, d.axleZ}, {side * (d.halfW - 0.1f), d.radius, d.axleZ}, 0.05f, 0.05f,
                   kTrim);
            a.beam({side * w, d.radius, -d.axleZ}, {side * (d.halfW - 0.1f), d.radius, -d.axleZ}, 0.05f,
                   0.05f, kTrim);
        }
    } else {
        // Two posts along the screen's side edges and a bar across its top, using the same end
        // heights and setback as the glass; move them together.
        a.beam({-w * 0.78f, ys - 0.02f, zs}, {-w * 0.78f, ys + 0.34f, zs - 0.2f}, 0.04f, 0.04f, kChrome);
        a.beam({w * 0.78f, ys - 0.02f, zs}, {w * 0.78f, ys + 0.34f, zs - 0.2f}, 0.04f, 0.04f, kChrome);
        a.beam({-w * 0.78f, ys + 0.34f, zs - 0.2f}, {w * 0.78f, ys + 0.34f, zs - 0.2f}, 0.04f, 0.04f,
               kChrome);
    }
}

// Adds the pickup's bed or the truck's box. Zero means the style has none, so neither can be set
// to end exactly at the car's middle.
void buildLoadSpace(const Dims& d, Assembly& a) {
    const Shape& s = d.shape;
    const float w = d.bodyW();
    if (s.bed != 0.f) {  // side walls and tailgate over the bed floor
        // Sampled at -0.5, which lies on the flat low stretch of the pickup's top line. A pickup
        // whose line bent there would get its bed floor at the wrong height.
        const float y = d.topY(-0.5f);
        const float wall = 0.3f * d.height;
        const float z0 = -d.halfL + 0.03f, z1 = d.z(s.bed);
        a.box({w * 1.62f, 0.015f, z1 - z0 - 0.1f}, {0, y + 0.008f, (z0 + z1) * 0.5f}, kTrim);
        // The wall is 0.07 thick and its centre sits 0.035 inside 0.86 w, so its outer face lines
        // up with the shoulder that hullRing() gives the body.
        for (float side : {-1.f, 1.f})
            a.box({0.07f, wall, z1 - z0}, {side * (0.86f * w - 0.035f), y + wall * 0.5f, (z0 + z1) * 0.5f},
                  kPaint);
        // 1.72 w is the distance between the outer faces; taking off both wall thicknesses makes
        // the tailgate fit between them.
        a.box({1.72f * w - 0.14f, wall, 0.06f}, {0, y + wall * 0.5f, z0 + 0.03f}, kPaint);
    }
    if (s.cargo != 0.f) {
        const float y0 = d.topY(-0.5f);
        // The box rises 0.25 above the cab's roof and ends 0.05 behind the cargo line, which
        // leaves a gap to the cab.
        const float y1 = d.roofY() + 0.25f;
        const float z0 = -d.halfL + 0.02f, z1 = d.z(s.cargo) - 0.05f;
        a.box({w * 2.f, y1 - y0, z1 - z0}, {0, (y0 + y1) * 0.5f, (z0 + z1) * 0.5f}, kChrome);
        a.box({w * 1.9f, 0.04f, 0.03f}, {0, y0 + 0.15f, z0 - 0.01f}, kTrim);  // rear door hinge line
        a.box({0.03f, y1 - y0 - 0.1f, 0.03f}, {0, (y0 + y1) * 0.5f, z0 - 0.01f}, kTrim);
    }
}

// Style details: the muscle car's hood bulge; dark doors on the police car, a chequered band on the taxi.
void buildDetails(const Dims& d, CarStyle style, Assembly& a) {
    if (style == CarStyle::Muscle) {
        const float w = d.bodyW() * 0.22f;
        std::vector<Ring> bulge;
        // Three sections from the nose back to just before the windscreen at 0.12. The bulge
        // starts 0.015 high and reaches 0.07 by the middle; its base lies 0.01 under the hood so
        // the edge is buried.
        for (float f : {0.86f, 0.5f, 0.16f}) {
            const float y = d.topY(f) - 0.01f, h = f > 0.8f ? 0.015f : 0.07f;
            const float z = d.z(f);
            bulge.push_back({{w, y, z}, {0.8f * w, y + h, z}, {-0.8f * w, y + h, z}, {-w, y, z}});
        }
        a.add(MeshGen::loft(bulge, {.smoothAngle = 30.f}), kPaint);
        // A dark strip on the bulge's blunt rear face, standing 0.001 clear of it.
        a.box({1.5f * w, 0.04f, 0.02f}, {0, d.topY(0.16f) + 0.035f, d.z(0.16f) + 0.011f}, kTrim);
    }
    if (style != CarStyle::Police && style != CarStyle::Taxi) return;
    const float w = d.bodyW();
    // The stretch of flank between the wheels, with 0.12 to spare at each tyre: from -0.96 to 0.96
    // for the default size.
    const float zFront = d.axleZ - d.radius - 0.12f, zRear = -d.axleZ + d.radius + 0.12f;
    const float sill = d.floor - 0.08f, belt = d.topY(0.f);
    for (float side : {-1.f, 1.f}) {
        if (style == CarStyle::Police) {
            const float y0 = sill + 0.06f, y1 = sill + 0.62f * (belt - sill);
            a.box({0.02f, y1 - y0, zFront - zRear}, {side * w, (y0 + y1) * 0.5f, (zFront + zRear) * 0.5f},
                  kTrim);
        } else {
            const float sq = 0.07f;
            const float y = sill + 0.5f * (belt - sill);
            // Only whole squares are laid, starting at the rear. A 1.92 m flank gives 27 columns
            // of 0.07, and the last 0.03 at the front stays bare. The parity test keeps one square
            // per column, in alternating rows, so each side costs 27 boxes.
            const int n = static_cast<int>((zFront - zRear) / sq);
            for (int i = 0; i < n; ++i)
                for (int row = 0; row < 2; ++row)
                    if ((i + row) % 2 == 0)
                        a.box({0.02f, sq, sq},
                              {side * w, y + sq * static_cast<float>(row), zRear + sq * (i + 0.5f)}, kTrim);
        }
    }
}

void buildLamps(const Dims& d, Assembly& a) {
    const float w = d.bodyW() * 0.9f;
    for (bool front : {true, false}) {
        const float span = d.faceTop(front) - d.faceBottom();
        // A fifth of the face's height, within limits that keep lamps visible on a very low nose
        // and modest on a tall one. The default sedan's 0.55 face gives 0.11.
        const float h = std::clamp(span * 0.2f, 0.06f, 0.14f);
        // The lamp box is 0.1 deep, so a centre 0.04 inside the face leaves 0.01 standing out.
        const float z = front ? d.halfL - 0.04f : -d.halfL + 0.04f;
        const float y = d.lampY(front);
        for (float side : {-1.f, 1.f})
            a.box({0.26f * w, h, 0.1f}, {side * 0.66f * w, y, z}, front ? kHead : kTail);
        if (front)  // grille between the lamps
            a.box({0.78f * w, h * 1.1f, 0.03f}, {0, y - h * 0.45f, d.halfL + 0.005f}, kTrim);
        else  // number plate
            a.box({0.5f, 0.12f, 0.02f}, {0, d.bumperTop(false) + 0.09f, -d.halfL - 0.005f}, kChrome);
    }
}

// Bumpers: `sign` +1 front, -1 rear; `variant` 0 standard, 1 sport, 2 bar.
std::vector<Vec2> bumperProfile(float zBack, float zFront, float y0, float h) {
    // Six points around a closed section, from the back edge along the bottom, up the bevelled
    // face and back over the top. The x of each point is the distance outwards, not the car's x.
    return {{zBack, y0},
            {zFront - 0.03f, y0},
            {zFront, y0 + 0.35f * h},
            {zFront, y0 + 0.7f * h},
            {zFront - 0.04f, y0 + h},
            {zBack, y0 + h}};
}

// Sweeps the profile across the car. The middle runs almost straight and the outer stations are
// set back by 0.24, which wraps the bumper around the corners.
void bumperBar(const Dims& d, float sign, float y0, float h, float depth, Assembly& a, uint32_t slot) {
    const float w = d.bodyW() * 0.97f;
    auto profile = bumperProfile(0.f, depth, y0, h);
    // Moves the profile onto the face and flips it for the rear. Its back edge goes 0.1 inside the
    // body; a depth of 0.17 therefore reaches 0.07 past the face, or 0.04 once the middle
    // stations' setback of 0.03 is taken off.
    for (Vec2& p : profile) p.x = sign * (p.x - 0.1f) + sign * d.halfL;
    a.sweepX(
        profile,
        {{-w, -sign * 0.24f}, {-0.78f * w, -sign * 0.03f}, {0.78f * w, -sign * 0.03f}, {w, -sign * 0.24f}},
        slot);
}

// Slot 0 is the part the player can recolour and slots 1 and 2 take the fixed materials. On the
// bar variant the tubes or step are in slot 0 and the bar itself in slot 1, which is why the
// constructor picks other materials for that variant.
std::shared_ptr<const Mesh> bumperMesh(const Dims& d, bool front, int variant) {
    Assembly a;
    const float sign = front ? 1.f : -1.f;
    const float y0 = d.faceBottom() - 0.03f;
    const float h = d.bumperTop(front) - y0;
    const float w = d.bodyW();
    if (variant == 0) {
        bumperBar(d, sign, y0, h, 0.17f, a, 0);
    } else if (variant == 1) {
        // Starts 0.04 lower and is 0.04 taller, so the top edge stays level with the standard
        // bumper's.
        bumperBar(d, sign, y0 - 0.04f, h + 0.04f, 0.22f, a, 0);
        if (front) {
            a.box({1.8f * w, 0.025f, 0.2f}, {0, y0 - 0.05f, d.halfL + 0.06f}, 1);  // splitter
            for (float side : {-1.f, 1.f})
                a.box({0.34f * w, 0.07f, 0.03f}, {side * 0.55f * w, y0 + h * 0.45f, d.halfL + 0.12f}, 1);
        } else {
            a.box({1.3f * w, 0.03f, 0.3f}, {0, y0 - 0.03f, -d.halfL - 0.02f}, 1);  // diffuser
            for (int i = -2; i <= 2; ++i)
                a.box({0.02f, 0.09f, 0.28f}, {0.25f * w * i, y0 + 0.015f, -d.halfL - 0.02f}, 1);
            // Cylinders are generated along Y; a quarter turn about X lays the pipes along the
            // car.
            for (float side : {-1.f, 1.f})  // twin exhausts
                a.add(MeshGen::cylinder(0.045f, 0.18f, 10), 2,
                      at({side * 0.7f * w, y0 + 0.06f, -d.halfL - 0.08f}) *
                          glm::rotate(Mat4(1.f), glm::radians(90.f), Vec3(1, 0, 0)));
        }
    } else {
        // Shorter and shallower than the standard bumper, leaving room for the tubes or the step
        // in front of it.
        bumperBar(d, sign, y0 + 0.02f, h * 0.7f, 0.12f, a, 1);
        const float z = sign * (d.halfL + 0.14f);
        if (front) {  // a push bar of tubes
            const float yTop = d.lampY(true) + 0.06f;
            for (float side : {-1.f, 1.f}) {
                a.beam({side * 0.4f * w, y0, z}, {side * 0.4f * w, yTop, z}, 0.06f, 0.06f, 0);
                a.beam({side * 0.4f * w, yTop, z}, {side * 0.3f * w, yTop, z - 0.1f}, 0.06f, 0.06f, 0);
            }
            a.beam({-0.5f * w, y0 + h * 0.8f, z}, {0.5f * w, y0 + h * 0.8f, z}, 0.06f, 0.06f, 0);
            a.beam({-0.4f * w, yTop - 0.03f, z}, {0.4f * w, yTop - 0.03f, z}, 0.06f, 0.06f, 0);
        } else {  // a step with a tow hitch
            a.box({0.9f * w, 0.05f, 0.2f}, {0, y0 + 0.03f, z}, 0);
            a.box({0.08f, 0.06f, 0.2f}, {0, y0 - 0.01f, z - 0.12f}, 2);
            a.add(MeshGen::sphere(0.04f, 6, 10), 2, at({0, y0 + 0.05f, z - 0.22f}));
        }
    }
    return a.finish(front ? "FrontBumper" : "BackBumper");
}

// 0 none, 1 lip, 2 wing, 3 tall wing with end plates.
std::shared_ptr<const Mesh> spoilerMesh(const Dims& d, int variant) {
    // A null mesh makes "None" a real entry that can be chosen; attach() gives it an object but no
    // renderer.
    if (variant == 0) return nullptr;
    Assembly a;
    const Vec2 m = d.spoilerMount();
    // Roof-mounted spoilers take their width from the narrower roof, the others from the boot.
    const float w = d.shape.roofSpoiler ? d.bodyW() * d.shape.roofWidth : d.bodyW() * 0.86f;
    const float y = m.x, z = m.y;
    if (variant == 1) {
        // On a roof the lip is a flat blade sloping back past the edge; on a boot it is a wedge
        // swept across the car, rising to 0.07 at the rear.
        if (d.shape.roofSpoiler)
            a.beam({0, y + 0.01f, z + 0.03f}, {0, y - 0.03f, z - 0.22f}, 2.f * w + 0.04f, 0.03f, 0);
        else
            a.sweepX({{z + 0.12f, y - 0.01f}, {z - 0.1f, y - 0.01f}, {z - 0.12f, y + 0.07f}},
                     {{-w, 0}, {w, 0}}, 0);
        return a.finish("Spoiler");
    }
    const bool tall = variant == 3;
    // A roof already stands high, so wings there need less lift than on the boot: 0.14 against
    // 0.36 for the tall one.
    const float lift = d.shape.roofSpoiler ? (tall ? 0.14f : 0.08f) : (tall ? 0.36f : 0.2f);
    // The tall wing spans the design's full width plus 0.02, so that the end plates stand at the
    // car's sides even where the body is narrower.
    const float span = tall ? 2.f * d.halfW + 0.02f : 1.8f * w;
    const float chord = tall ? 0.32f : 0.24f;
    a.beam({0, y + lift + 0.03f, z + chord * 0.3f}, {0, y + lift, z - chord * 0.7f}, span, 0.03f, 0);
    for (float side : {-1.f, 1.f}) {
        // The struts stand 30% of the span to either side of the middle.
        const float x = side * span * 0.3f;
        a.beam({x, y - 0.02f, z + 0.02f}, {x, y + lift, z - 0.05f}, 0.03f, 0.1f, 1);
        if (tall) a.box({0.02f, 0.16f, chord + 0.06f}, {side * span * 0.5f, y + lift, z - chord * 0.2f}, 1);
    }
    return a.finish("Spoiler");
}

enum class RoofKind { Plain, Rack, Scoop, Hoop, TaxiSign, LightBar };

// Builds one roof part in the car's space. Slots follow the same rule as the other parts, 0 for
// the colourable material and the rest for fixed ones, and the constructor's switch over RoofKind
// must supply enough materials for each kind.
std::shared_ptr<const Mesh> roofMesh(const Dims& d, RoofKind kind) {
    if (kind == RoofKind::Plain) return nullptr;
    Assembly a;
    const Shape& s = d.shape;
    const float y = d.roofY() + 0.03f;
    const float wt = d.bodyW() * s.roofWidth;
    // Pulled in by 0.06 at both ends, so the parts stay on the roof panel.
    const float zf = d.z(s.roofFront) - 0.06f, zr = d.z(s.roofRear) + 0.06f, zm = (zf + zr) * 0.5f;
    switch (kind) {
        case RoofKind::Rack:
            for (float side : {-1.f, 1.f}) {
                a.beam({side * 0.75f * wt, y + 0.06f, zf}, {side * 0.75f * wt, y + 0.06f, zr}, 0.04f, 0.04f,
                       0);
                a.box({0.05f, 0.07f, 0.05f}, {side * 0.75f * wt, y + 0.02f, zf - 0.05f}, 0);
                a.box({0.05f, 0.07f, 0.05f}, {side * 0.75f * wt, y + 0.02f, zr + 0.05f}, 0);
            }
            for (int i = 0; i < 3; ++i) {
                // Bars at 15%, 50% and 85% of the roof's length.
                const float z = zf + (zr - zf) * (0.15f + 0.35f * i);
                a.beam({-0.8f * wt, y + 0.075f, z}, {0.8f * wt, y + 0.075f, z}, 0.03f, 0.025f, 0);
            }
            break;
        case RoofKind::Scoop: {
            const float h = 0.11f, w = 0.32f;
            // The mouth lies 60% of the way from the middle to the front, and the tail 30% of that
            // length behind the middle. The section drops from 0.11 high to level over that
            // distance, so the opening faces forward.
            const float z0 = zm + (zf - zm) * 0.6f, z1 = zm - (zf - zm) * 0.3f;
            std::vector<Ring> rings = {
                {{w, y - 0.03f, z0}, {w * 0.85f, y + h, z0}, {-w * 0.85f, y + h, z0}, {-w, y - 0.03f, z0}},
                {{w, y - 0.03f, z1}, {w * 0.95f, y, z1}, {-w * 0.95f, y, z1}, {-w, y - 0.03f, z1}}};
            a.add(MeshGen::loft(rings, {.smoothAngle = 20.f}), 0);
            // A dark plate 0.004 in front of the mouth stands in for the opening.
            a.box({1.6f * w, h * 0.75f, 0.02f}, {0, y + h * 0.45f, z0 + 0.004f}, 1);
            break;
        }
        case RoofKind::Hoop: {
            const float w = d.bodyW() * 0.7f;
            const float zh = d.z(s.roofRear) + 0.05f;
            // Open cars have no roof height to build on, so the hoop stands on the hull's own top
            // line and rises 0.55 from there.
            const float base = d.topY(s.roofRear);
            const float top = base + 0.55f;
            for (float side : {-1.f, 1.f}) {
                a.beam({side * w, base, zh}, {side * w * 0.85f, top, zh}, 0.05f, 0.05f, 0);
                // Braces run from the hoop's top corners down to the hull, 0.45 towards the tail.
                a.beam({side * w * 0.85f, top, zh}, {side * w * 0.6f, base, zh - 0.45f}, 0.04f, 0.04f, 0);
            }
            a.beam({-w * 0.85f, top, zh}, {w * 0.85f, top, zh}, 0.05f, 0.05f, 0);
            break;
        }
        case RoofKind::TaxiSign:
            a.box({0.62f, 0.17f, 0.26f}, {0, y + 0.1f, zm}, 0);
            a.box({0.66f, 0.03f, 0.3f}, {0, y + 0.005f, zm}, 1);
            break;
        case RoofKind::LightBar:
            a.box({1.25f, 0.05f, 0.26f}, {0, y + 0.01f, zm}, 0);
            // Slots 2 and 3 are the beacons. The constructor lists chrome, red and blue as fixed
            // materials, so the left one is red, the right one blue and the middle piece in slot 1
            // chrome.
            a.box({0.5f, 0.09f, 0.22f}, {-0.33f, y + 0.08f, zm}, 2);
            a.box({0.5f, 0.09f, 0.22f}, {0.33f, y + 0.08f, zm}, 3);
            a.box({0.14f, 0.08f, 0.2f}, {0, y + 0.075f, zm}, 1);
            break;
        case RoofKind::Plain:
            break;
    }
    return a.finish("Roof");
}

// Wheels stand on their axle (X) with the rim facing +X. Submeshes: rim (colourable), tyre, hub shadow.
std::shared_ptr<const Mesh> wheelMesh(float radius, int group) {
    // Models the wheel lying flat, with the axle along Y and the face up, and turns it upright at
    // the end. All groups share tyre, lip, well and hub; only the spoke pattern differs, and
    // unknown groups get the three blades.
    Assembly a;
    const float w = 0.26f;
    const float rim = radius * 0.68f;
    const float hw = w * 0.5f;
    // Half section as (radius, position along the axle), spun around the axle by lathe(). The 0.05
    // and 0.04 steps bevel the tread's shoulders.
    const Vec2 tyre[] = {{rim, -hw},           {radius - 0.04f, -hw}, {radius, -hw + 0.05f},
                         {radius, hw - 0.05f}, {radius - 0.04f, hw},  {rim, hw}};
    a.add(MeshGen::lathe(tyre, 18, true, 50.f), 1);
    const float face = hw - 0.02f;
    // Rim lip and the dark well behind the spokes.
    const Vec2 lip[] = {{rim * 0.9f, face - 0.02f},
                        {rim * 1.03f, face - 0.02f},
                        {rim * 1.03f, face + 0.01f},
                        {rim * 0.9f, face + 0.01f}};
    a.add(MeshGen::lathe(lip, 18, true, 30.f), 0);
    a.add(MeshGen::cylinder(rim * 0.92f, 0.02f, 18), 2, at({0, face - 0.08f, 0}));
    const float hubY = face - 0.01f;
    // Places n beams from hub to rim at equal angles. The offset is a fraction of one step, so 0.5
    // puts a second set halfway between the spokes of the first.
    auto spokes = [&](int n, float width, float offset) {
        for (int i = 0; i < n; ++i) {
            const float t = 2.f * kPi * (static_cast<float>(i) + offset) / static_cast<float>(n);
            const Vec3 dir{std::sin(t), 0, std::cos(t)};
            a.add(MeshGen::beam(dir * (rim * 0.18f) + Vec3(0, hubY, 0),
                                dir * (rim * 0.92f) + Vec3(0, hubY - 0.01f, 0), width, 0.025f),
                  0);
        }
    };
    switch (group) {
        case 0:  // five spokes
            spokes(5, rim * 0.2f, 0.f);
            break;
        case 1:  // many thin spokes
            // Two sets of twelve, the second shifted by half a step, give 24 spokes 15 degrees
            // apart.
            spokes(12, rim * 0.07f, 0.f);
            spokes(12, rim * 0.07f, 0.5f);
            break;
        case 2:  // steel disc with vents
            a.add(MeshGen::cylinder(rim * 0.9f, 0.02f, 18), 0, at({0, hubY - 0.02f, 0}));
            for (int i = 0; i < 6; ++i) {
                const float t = 2.f * kPi * static_cast<float>(i) / 6.f;
                a.add(MeshGen::cylinder(rim * 0.12f, 0.01f, 8), 2,
                      at({std::sin(t) * rim * 0.6f, hubY - 0.005f, std::cos(t) * rim * 0.6f}));
            }
            break;
        default:  // three wide blades
            spokes(3, rim * 0.42f, 0.f);
            break;
    }
    a.add(MeshGen::cylinder(rim * 0.22f, 0.04f, 12), 0, at({0, hubY, 0}));
    // Merged here and not through finish(), because the mesh still has to be turned before it
    // becomes const.
    Mesh m = MeshGen::merge(a.parts);
    // Built along Y; turn the axle onto X with the face outwards (+X).
    MeshGen::transform(m, glm::rotate(Mat4(1.f), glm::radians(-90.f), Vec3(0, 0, 1)));
    m.name = "Wheel" + std::to_string(group);
    return std::make_shared<const Mesh>(std::move(m));
}

// The default emission is black, so only lamps, beacons and the taxi sign, which pass their own,
// glow.
std::shared_ptr<engine::Material> material(const std::string& name, Color c, float specular, float smoothness,
                                           Color emission = {0, 0, 0, 1}) {
    auto m = std::make_shared<engine::Material>(name);
    m->setColor(c);
    m->setFloat("specular", specular);
    m->setFloat("smoothness", smoothness);
    m->setEmission(emission);
    return m;
}

engine::GameObject* child(engine::GameObject& parent, const std::string& name) {
    return engine::GameObject::create(name, &parent.transform());
}

}  // namespace

// The order front left, front right, rear left, rear right is relied on by attach() and
// makeCarPrefab(), which match wheels by index. The positions are wheel centres at rest, one
// radius above the ground; the default design gives x = ±0.82, y = 0.36 and z = ±1.44.
std::array<WheelSpot, 4> CarModel::wheelSpots(const CarDesign& design) {
    const Vec3 b = design.bodySize;
    const float axleX = b.x * 0.5f - 0.08f;
    const float axleZ = b.z * 0.5f - design.wheelRadius - 0.35f;
    const float y = design.wheelRadius;
    return {{{"WheelFL", {-axleX, y, axleZ}, true, true},
             {"WheelFR", {axleX, y, axleZ}, true, false},
             {"WheelRL", {-axleX, y, -axleZ}, false, true},
             {"WheelRR", {axleX, y, -axleZ}, false, false}}};
}

// Does all the mesh generation, so it is the costly step and is meant to run once per design.
// Within each category the first entry pushed is the standard fit, since attach() shows index 0.
CarModel::CarModel(const CarDesign& design) : design_(design) {
    const Dims d = dimsFor(design);
    const std::string& n = design.name;
    auto paint = material(n + " paint", design.color, 0.7f, 0.75f);
    auto glass = material(n + " glass", {0.05f, 0.07f, 0.1f}, 1.2f, 0.9f);
    auto trim = material(n + " trim", {0.07f, 0.07f, 0.075f}, 0.2f, 0.4f);
    auto head = material(n + " head lamps", {1.f, 0.98f, 0.9f}, 0.8f, 0.9f, {0.85f, 0.85f, 0.75f});
    auto tail = material(n + " tail lamps", {0.75f, 0.04f, 0.04f}, 0.8f, 0.9f, {0.6f, 0.02f, 0.02f});
    auto chrome = material(n + " chrome", {0.72f, 0.73f, 0.75f}, 1.f, 0.85f);
    auto tyre = material(n + " tyre", {0.045f, 0.045f, 0.05f}, 0.1f, 0.2f);
    // Must list the materials in the order of Slot, because attach() uses this list as the
    // renderer's material order and replaces the entry at kPaint.
    bodyMaterials_ = {paint, glass, trim, head, tail, chrome};

    Assembly body;
    buildHull(d, body);
    if (d.shape.cabin)
        buildGreenhouse(d, body);
    else
        buildCockpit(d, design.style, body);
    buildLoadSpace(d, body);
    buildDetails(d, design.style, body);
    buildLamps(d, body);
    body_ = body.finish("CarBody");

    // Makes a part's own copy of a body material, so it looks the same at first but can be
    // recoloured apart from the body.
    auto colorable = [&](const std::string& what, const std::shared_ptr<engine::Material>& like) {
        auto m = like->clone();
        m->setName(n + " " + what);
        return m;
    };
    auto& wheels = parts_[static_cast<int>(PartCategory::Wheels)];
    const Color rimColors[kWheelGroups] = {
        {0.78f, 0.78f, 0.8f}, {0.16f, 0.16f, 0.18f}, {0.92f, 0.92f, 0.92f}, {0.85f, 0.62f, 0.18f}};
    const char* rimNames[kWheelGroups] = {"Five-spoke", "Multi-spoke", "Steel", "Blade"};
    // Slot 0 is the rim, and the fixed list supplies the tyre for slot 1 and the dark well for
    // slot 2.
    for (int g = 0; g < kWheelGroups; ++g)
        wheels.push_back({rimNames[g],
                          wheelMesh(design.wheelRadius, g),
                          material(n + " rim " + std::to_string(g), rimColors[g], 0.9f, 0.8f),
                          {tyre, trim}});

    auto& spoilers = parts_[static_cast<int>(PartCategory::Spoiler)];
    // Fast cars come with a wing as standard; the rest with none.
    std::vector<int> spoilerOrder = {0, 1, 2, 3};
    // Reordering changes which spoiler is standard without removing a choice. The index of a given
    // spoiler thus differs between styles: "None" is 0 on a sedan but 1 here.
    if (design.style == CarStyle::Super || design.style == CarStyle::Rally) spoilerOrder = {2, 0, 1, 3};
    if (design.style == CarStyle::Muscle) spoilerOrder = {1, 0, 2, 3};
    const char* spoilerNames[] = {"None", "Lip", "Wing", "Tall wing"};
    for (int v : spoilerOrder) {
        auto mesh = spoilerMesh(d, v);
        // "None" gets no colourable material, so code that recolours parts has to expect a null
        // one.
        spoilers.push_back({spoilerNames[v], mesh, mesh ? colorable("spoiler", paint) : nullptr, {trim}});
    }
    const char* bumperNames[] = {"Standard", "Sport", "Bar"};
    for (bool front : {true, false}) {
        // Both bumper lists use the same order, so an index means the same variant at the front
        // and the rear.
        auto& list = parts_[static_cast<int>(front ? PartCategory::FrontBumper : PartCategory::BackBumper)];
        for (int v = 0; v < 3; ++v)
            list.push_back({bumperNames[v],
                            bumperMesh(d, front, v),
                            colorable(front ? "front bumper" : "back bumper", v == 2 ? trim : paint),
                            {v == 2 ? chrome : trim, chrome}});
    }

    auto& roofs = parts_[static_cast<int>(PartCategory::Roof)];
    std::vector<RoofKind> roofKinds = {RoofKind::Plain, RoofKind::Rack, RoofKind::Scoop};
    if (design.style == CarStyle::Taxi) roofKinds = {RoofKind::TaxiSign, RoofKind::Plain, RoofKind::Rack};
    if (design.style == CarStyle::Police) roofKinds = {RoofKind::LightBar, RoofKind::Plain, RoofKind::Rack};
    if (design.style == CarStyle::Rally) roofKinds = {RoofKind::Scoop, RoofKind::Plain, RoofKind::Rack};
    // Tested last so that it overrides the lists above: a style without a cabin has no roof to
    // carry a rack or scoop.
    if (!d.shape.cabin) roofKinds = {RoofKind::Plain, RoofKind::Hoop};
    for (RoofKind k : roofKinds) {
        auto mesh = roofMesh(d, k);
        // Starts as the plain roof, with no mesh or materials; the switch fills in the other
        // kinds.
        Part p{"Plain", mesh, nullptr, {}};
        switch (k) {
            case RoofKind::Rack:
                p.name = "Rack";
                p.colorable = colorable("roof rack", trim);
                break;
            case RoofKind::Scoop:
                p.name = "Scoop";
                p.colorable = colorable("roof scoop", paint);
                p.fixed = {trim};
                break;
            case RoofKind::Hoop:
                p.name = "Roll hoop";
                p.colorable = colorable("roll hoop", chrome);
                break;
            case RoofKind::TaxiSign:
                p.name = "Taxi sign";
                p.colorable =
                    material(n + " taxi sign", {1.f, 0.85f, 0.2f}, 0.5f, 0.6f, {0.55f, 0.45f, 0.1f});
                p.fixed = {trim};
                break;
            case RoofKind::LightBar:
                p.name = "Light bar";
                p.colorable = colorable("light bar", trim);
                p.fixed = {
                    chrome, material(n + " red beacon", {0.9f, 0.05f, 0.05f}, 0.8f, 0.9f, {0.8f, 0.0f, 0.0f}),
                    material(n + " blue beacon", {0.05f, 0.15f, 0.95f}, 0.8f, 0.9f, {0.0f, 0.1f, 0.9f})};
                break;
            case RoofKind::Plain:
                break;
        }
        roofs.push_back(std::move(p));
    }
}

CarModel::~CarModel() = default;

int CarModel::partCount(PartCategory category) const {
    const int i = static_cast<int>(category);
    // An out-of-range category counts as empty, which also makes partName() reject it before it
    // indexes parts_.
    return i >= 0 && i < kPartCategoryCount ? static_cast<int>(parts_[static_cast<size_t>(i)].size()) : 0;
}

const std::string& CarModel::partName(PartCategory category, int index) const {
    // Returned by reference, so the empty fallback has to be static to outlive the call.
    static const std::string none;
    if (index < 0 || index >= partCount(category)) return none;
    return parts_[static_cast<size_t>(category)][static_cast<size_t>(index)].name;
}

const Mesh& CarModel::bodyMesh() const {
    return *body_;
}

// Adds the visuals under the given root: the body, four wheel pivots holding every wheel choice,
// and a "Parts" branch with one holder per category. All choices exist from the start and only one
// per holder or pivot is active, so swapping a part means toggling objects, not building meshes.
// It is const and changes nothing in the model.
CarModel::Built CarModel::attach(engine::GameObject& root) const {
    Built built;
    // Copies the list of pointers, not the materials. Only the paint is then cloned, so glass,
    // trim and lamps remain common to the cars of this model, and changing one of those would show
    // on all of them.
    auto materials = bodyMaterials_;
    materials[kPaint] = bodyMaterials_[kPaint]->clone();
    built.paint = materials[kPaint];
    built.body = child(root, "Body");
    auto* mr = built.body->addComponent<engine::MeshRenderer>();
    mr->mesh = body_;
    mr->sharedMaterials = materials;

    // Each part object gets a clone of its colourable material: recolouring one car leaves its twins.
    auto place = [](engine::GameObject& go, const Part& part, PartCategory category, int index,
                    std::shared_ptr<engine::Material> color) {
        // Added even for an empty choice, so "None" and "Plain" can be found and selected like the
        // rest.
        auto* cp = go.addComponent<CarPart>();
        cp->category = category;
        cp->index = index;
        cp->material = color;
        if (part.mesh) {
            auto* r = go.addComponent<engine::MeshRenderer>();
            r->mesh = part.mesh;
            r->sharedMaterials.push_back(color);
            // One material per submesh: a variant may leave some of its category's slots unused.
            for (size_t k = 1; k < part.mesh->submeshes.size(); ++k)
                r->sharedMaterials.push_back(k - 1 < part.fixed.size() ? part.fixed[k - 1] : color);
        }
        return cp;
    };

    const auto& wheelParts = parts_[static_cast<size_t>(PartCategory::Wheels)];
    std::vector<std::shared_ptr<engine::Material>> rims;
    // One clone per wheel design, shared by the four corners, so recolouring a rim changes all
    // four wheels of this car at once.
    for (const Part& p : wheelParts) rims.push_back(p.colorable->clone());
    const auto spots = wheelSpots(design_);
    for (size_t s = 0; s < spots.size(); ++s) {
        // The suffix keeps the visual pivot's name apart from the wheel collider object that
        // makeCarPrefab() creates under the same root.
        auto* pivot = child(root, std::string(spots[s].name) + "Model");
        pivot->transform().setLocalPosition(spots[s].center);
        built.wheels[s] = &pivot->transform();
        for (size_t g = 0; g < wheelParts.size(); ++g) {
            auto* go = child(*pivot, "Wheel" + std::to_string(g));
            // Left wheels turn their face outwards by a half turn, never a mirror.
            if (spots[s].left) go->transform().setLocalEulerAngles({0, 180, 0});
            // The index is unique over all corners: front right is 1, so its "Blade" wheel gets 1
            // * 4 + 3 = 7. It is therefore no index into parts_; wheelGroup below is the one that
            // names the wheel design.
            auto* cp = place(*go, wheelParts[g], PartCategory::Wheels,
                             static_cast<int>(s * wheelParts.size() + g), rims[g]);
            cp->wheelGroup = static_cast<int>(g);
            go->setActive(g == 0);
        }
    }

    // CarDamage looks up "Body", "Parts/FrontBumpers" and "Parts/BackBumpers" by these names.
    // Renaming them here would leave the car without dents or hanging bumpers and raise no error.
    auto* partsGo = child(root, "Parts");
    const std::pair<PartCategory, const char*> lists[] = {{PartCategory::Spoiler, "Spoilers"},
                                                          {PartCategory::FrontBumper, "FrontBumpers"},
                                                          {PartCategory::BackBumper, "BackBumpers"},
                                                          {PartCategory::Roof, "Roofs"}};
    for (const auto& [category, name] : lists) {
        auto* holder = child(*partsGo, name);
        const auto& list = parts_[static_cast<size_t>(category)];
        for (size_t i = 0; i < list.size(); ++i) {
            auto* go = child(*holder, list[i].name);
            // Empty choices have no colourable material to clone, so null is passed on.
            place(*go, list[i], category, static_cast<int>(i),
                  list[i].colorable ? list[i].colorable->clone() : nullptr);
            go->setActive(i == 0);
        }
    }
    return built;
}

}  // namespace vehicle
