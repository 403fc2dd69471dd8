#pragma once
#include <array>

#include "engine/base/Math.h"

namespace city {

// Axis-aligned rectangle on the ground plane: `min.x`/`max.x` are world X, `min.y`/`max.y` world Z.
struct Rect {
    engine::Vec2 min{0, 0};
    engine::Vec2 max{0, 0};

    engine::Vec2 center() const { return (min + max) * 0.5f; }
    engine::Vec2 size() const { return max - min; }
    bool contains(engine::Vec2 p, float eps = 0) const {
        return p.x >= min.x - eps && p.x <= max.x + eps && p.y >= min.y - eps && p.y <= max.y + eps;
    }
    bool operator==(const Rect&) const = default;
};

enum class StreetAxis : uint8_t { AlongX, AlongZ };

// Crossing arms, by the direction from the crossing centre to the street.
enum Arm : int { kArmEast = 0, kArmNorth = 1, kArmWest = 2, kArmSouth = 3 };

// A straight street between two neighbouring crossings. `start` and `end` are the centre line's ends
// at the crossings' edges (start is the -X or -Z end); lanes running start->end lie on the side of
// the centre line to the right of that direction.
struct Street {
    engine::Vec3 start{0};
    engine::Vec3 end{0};
    float width = 0;  // kerb to kerb
    int lanesPerDirection = 0;
    StreetAxis axis = StreetAxis::AlongX;
    int fromCrossing = -1;  // crossing at `start`
    int toCrossing = -1;    // crossing at `end`

    float length() const { return glm::distance(start, end); }
    engine::Vec3 direction() const { return glm::normalize(end - start); }
    Rect road() const;  // the carriageway between the two crossings
};

// A crossing at a grid node: the square where both street corridors (carriageway and sidewalks)
// meet. Lanes stop at its edges.
struct Crossing {
    engine::Vec3 center{0};
    float size = 0;  // side of the square
    int gridX = 0;
    int gridZ = 0;
    std::array<int, 4> arms{-1, -1, -1, -1};  // street on each Arm, -1 for none

    int armCount() const;
    Rect area() const;
};

// Unit vector from a crossing's centre along an arm.
engine::Vec3 armDirection(int arm);

// A zebra crossing over one arm of a crossing, in the band between the two corner sidewalks beside
// that arm (the sidewalks of the street across continue over it). People walk its centre line from
// `a` to `b` or back: both ends lie on the kerb edges of the corner squares.
struct Crosswalk {
    int crossing = -1;
    int arm = kArmEast;
    engine::Vec3 a{0};
    engine::Vec3 b{0};
    float halfWidth = 0;  // of the band, along the street it crosses

    float length() const { return glm::distance(a, b); }
    engine::Vec3 across() const { return glm::normalize(b - a); }  // from a to b
    engine::Vec3 center() const { return (a + b) * 0.5f; }
    Rect area() const;  // the band on the carriageway, kerb to kerb
};

}  // namespace city
